// Messages of the types the phone knows, laid out as they should be but with field values no
// server sends: ports at the ends of their range or missing, texts without a terminator, with
// invalid narrow text, with format directives or with the keywords at the very end of the block.
#pragma once

#include <cstdint>
#include <vector>

namespace zundial::operator_side {

using PlainMessage = std::vector<std::uint8_t>;

// Those the phone must not take as the end of the call: progress, texts that name no charge,
// and types it only sends itself.
const std::vector<PlainMessage>& absurdMessages();

// Those that end the call when they reach the phone whole: a Release or a charge text.
const std::vector<PlainMessage>& endingMessages();

}  // namespace zundial::operator_side
