// The impaired half of the operator's voice sending: each datagram's fate is drawn when the
// scenario hands it over, its copies wait in the send queue, and the poll loop sends them when
// due. The log tells the first datagrams' fates one by one and a summary when the call ends:
// a call hands over fifty a second.
#include <chrono>

#include "operator/operator_server.h"

namespace zundial::operator_side {
namespace {

constexpr std::int64_t loggedFatesPerCall = 20;

const char* fateName(DatagramFate fate) {
    switch (fate) {
        case DatagramFate::Sent:
            return "sent";
        case DatagramFate::Duplicated:
            return "duplicated";
        case DatagramFate::Lost:
            return "lost";
        case DatagramFate::LostInBurst:
            return "lost-in-burst";
    }
    return "unknown";
}

std::int64_t microsecondsFrom(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

}  // namespace

void OperatorServer::impair(int id, VoiceCall& voice, std::size_t length) {
    if (!voice.impairment) {
        voice.impairment.emplace(config_.impairment,
                                 (std::uint64_t{config_.seed} << 32) ^ static_cast<unsigned>(id));
    }
    const Clock::time_point now = Clock::now();
    const ImpairedDatagram datagram = voice.impairment->next(now);
    const std::int64_t sequence = voice.impairment->counts().datagrams;
    for (int copy = 0; copy < datagram.copies; ++copy) {
        if (!sendQueue_.push(datagram.due[copy], id, sequence, voiceOut_, length)) {
            ++voice.queueFull;
        }
    }
    if (sequence <= loggedFatesPerCall) {
        JsonObject details;
        details.number("connection", id)
            .number("datagram", sequence)
            .string("fate", fateName(datagram.fate));
        if (datagram.copies > 0) {
            details.number("delayUs", microsecondsFrom(now, datagram.due[0]));
        }
        if (datagram.copies > 1) {
            details.number("secondDelayUs", microsecondsFrom(now, datagram.due[1]));
        }
        log_.write("impaired", details);
    }
}

void OperatorServer::sendDueDatagrams(Clock::time_point now) {
    QueuedDatagram datagram;
    while (sendQueue_.popDue(now, datagram)) {
        // The call may have ended while its datagrams were on their way: they go nowhere.
        auto it = connections_.find(datagram.connection);
        if (it == connections_.end() || !it->second.voice.peer) {
            continue;
        }
        VoiceCall& voice = it->second.voice;
        if (datagram.sequence < voice.lastSentSequence) {
            ++voice.overtaken;
        }
        voice.lastSentSequence = std::max(voice.lastSentSequence, datagram.sequence);
        sendDatagram(datagram.connection, voice, datagram.bytes, datagram.length);
    }
}

void OperatorServer::logImpairment(int id, const VoiceCall& voice) {
    const ImpairmentCounts& counts = voice.impairment->counts();
    log_.write("impairment", JsonObject()
                                 .number("connection", id)
                                 .number("datagrams", counts.datagrams)
                                 .number("lost", counts.lost)
                                 .number("lostInBursts", counts.lostInBursts)
                                 .number("bursts", counts.bursts)
                                 .number("duplicated", counts.duplicated)
                                 .number("overtaken", voice.overtaken)
                                 .number("heldByCausality", counts.heldByCausality)
                                 .number("queueFull", voice.queueFull));
}

}  // namespace zundial::operator_side
