/*
 * Implements the call screen by writing each text straight into one field of the main window,
 * chosen by its resource id; nothing is kept or checked here.
 */
#include "app/call_screen_fields.h"

#include "app/resource_ids.h"

namespace zundial::app {

void CallScreenFields::showStatus(std::u16string_view text) {
    fields_.setItemText(ids::StatusField, text);
}

void CallScreenFields::showCallTime(std::u16string_view text) {
    fields_.setItemText(ids::CallTimeField, text);
}

void CallScreenFields::showRate(std::u16string_view text) {
    fields_.setItemText(ids::RateField, text);
}

void CallScreenFields::showCharge(std::u16string_view text) {
    fields_.setItemText(ids::ChargeField, text);
}

}  // namespace zundial::app
