// Voice datagrams waiting for their time to go, earliest first: what the impairment delays sits
// here until the poll loop's next round at or after its due time. Bounded: a full queue refuses
// a datagram (the caller counts it as lost) rather than grow.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "operator/voice_datagram.h"

namespace zundial::operator_side {

struct QueuedDatagram {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order = 0;  // taken in the order queued when due at the same time
    int connection = 0;
    std::int64_t sequence = 0;  // the datagram's number in its call, to tell overtaking
    std::size_t length = 0;
    OperatorDatagram bytes{};
};

class VoiceSendQueue {
public:
    using Clock = std::chrono::steady_clock;
    // Ten seconds of a call's datagrams, or some seconds of several calls': far more than any
    // delay the options allow keeps waiting at the announce or echo rate.
    static constexpr std::size_t capacity = 4096;

    VoiceSendQueue() { heap_.reserve(capacity); }

    // False when the queue is full.
    bool push(Clock::time_point due, int connection, std::int64_t sequence,
              const OperatorDatagram& bytes, std::size_t length);
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // The due time of the earliest; the queue must not be empty.
    Clock::time_point earliest() const { return heap_.front().due; }
    // Takes the earliest into `out` if it is due at `now`; false when none is.
    bool popDue(Clock::time_point now, QueuedDatagram& out);

private:
    std::vector<QueuedDatagram> heap_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace zundial::operator_side
