// Telling a balance query from the other blocks. The phone sends the query's record with the
// type byte set, except for an account shorter than 3 bytes: then the type byte stays zero, and
// only the magic and the query's fixed length on the wire give it away.
#pragma once

#include <string_view>

#include "operator/received_message.h"

namespace zundial::operator_side {

enum class BalanceQueryKind {
    None,
    ByType,        // the type byte says BalanceQuery
    ShortAccount,  // type byte 0, the magic, and exactly the query's wire length
};

BalanceQueryKind balanceQueryKind(const ReceivedMessage& message);

// How the log names a kind: "by-type" or "short-account"; empty for None.
std::string_view balanceQueryKindName(BalanceQueryKind kind);

}  // namespace zundial::operator_side
