// The Settings page as its balance connection sees it: the account type chosen, and every
// credit shown, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/balance_connection.h"

namespace zundial::test {

struct RecordedBalance final : settings::BalanceView {
    bool prepaidChosen() const override { return prepaid; }
    void showBalance(std::u16string_view credit) override { shown.emplace_back(credit); }

    bool prepaid = true;
    std::vector<std::u16string> shown;
};

}  // namespace zundial::test
