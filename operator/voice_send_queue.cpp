/*
 * Keeps waiting datagrams in a binary heap on a vector, ordered by `later` so that the front is
 * the earliest due, with ties broken by the order queued. push refuses once capacity is reached,
 * and popDue hands out only what is already due.
 */
#include "operator/voice_send_queue.h"

#include <algorithm>

namespace zundial::operator_side {
namespace {

// std::push_heap keeps the greatest first: the latest due counts as the smallest.
bool later(const QueuedDatagram& a, const QueuedDatagram& b) {
    // With equal due times the smaller order counts as earlier, so datagrams due together leave in
    // the order they were queued.
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}

}  // namespace

bool VoiceSendQueue::push(Clock::time_point due, int connection, std::int64_t sequence,
                          const OperatorDatagram& bytes, std::size_t length) {
    if (heap_.size() >= capacity) {
        return false;
    }
    heap_.push_back({due, nextOrder_++, connection, sequence, length, bytes});
    std::push_heap(heap_.begin(), heap_.end(), later);
    return true;
}

bool VoiceSendQueue::popDue(Clock::time_point now, QueuedDatagram& out) {
    // Only the front needs checking, since no other entry is due before it.
    if (heap_.empty() || heap_.front().due > now) {
        return false;
    }
    std::pop_heap(heap_.begin(), heap_.end(), later);
    out = heap_.back();
    heap_.pop_back();
    return true;
}

}  // namespace zundial::operator_side
