#include "operator/balance_query.h"

#include "protocol/messages.h"

namespace zundial::operator_side {

BalanceQueryKind balanceQueryKind(const ReceivedMessage& message) {
    if (!message.type) {
        return BalanceQueryKind::None;
    }
    // The type byte alone decides, magic or not: a query that arrives damaged still gets its
    // answer, and the log's magic field shows the damage.
    if (*message.type == static_cast<std::uint8_t>(protocol::BalanceQuery)) {
        return BalanceQueryKind::ByType;
    }
    // A zero type byte is too common to go on alone; the magic and the length narrow it to the
    // record the phone sends for a short account.
    if (*message.type == 0 && message.magicMatches &&
        message.wire.size() == protocol::balanceQueryWireLength) {
        return BalanceQueryKind::ShortAccount;
    }
    return BalanceQueryKind::None;
}

std::string_view balanceQueryKindName(BalanceQueryKind kind) {
    switch (kind) {
        case BalanceQueryKind::ByType:
            return "by-type";
        case BalanceQueryKind::ShortAccount:
            return "short-account";
        case BalanceQueryKind::None:
            break;
    }
    return {};
}

}  // namespace zundial::operator_side
