#include "platform/pulse/pulse_device_list.h"

#include "platform/pulse/utf8_text.h"

namespace zundial::platform {
namespace {

struct Listing {
    pa_threaded_mainloop* mainloop;
    std::vector<PulseDevice> devices;
    bool finished = false;
    bool failed = false;
};

// Main loop thread: the end of the list (eol > 0) or an error (eol < 0).
void finish(Listing& listing, int eol) {
    listing.finished = true;
    listing.failed = eol < 0;
    PulseContext::signal(listing.mainloop);
}

void add(Listing& listing, const char* name, const char* description) {
    listing.devices.push_back(
        PulseDevice{name, utf16FromUtf8(description != nullptr ? description : name)});
}

// Main loop thread, once per device and once more at the end of the list.
void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& listing = *static_cast<Listing*>(userdata);
    if (eol != 0) {
        finish(listing, eol);
        return;
    }
    // A monitor hears what a playback device plays; the phone wants microphones.
    if (info->monitor_of_sink == PA_INVALID_INDEX) {
        add(listing, info->name, info->description);
    }
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto& listing = *static_cast<Listing*>(userdata);
    if (eol != 0) {
        finish(listing, eol);
        return;
    }
    add(listing, info->name, info->description);
}

}  // namespace

std::vector<PulseDevice> listPulseDevices(PulseContext& context, PulseDirection direction) {
    pa_context* connection = context.readyContext();
    if (connection == nullptr) {
        return {};
    }
    Listing listing{context.mainloop(), {}};
    pa_operation* operation = direction == PulseDirection::Capture
                                  ? pa_context_get_source_info_list(connection, onSource, &listing)
                                  : pa_context_get_sink_info_list(connection, onSink, &listing);
    if (operation == nullptr) {
        return {};
    }
    bool finished = context.waitUntil(
        connection,
        [&] {
            return listing.finished || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
        },
        PulseContext::requestWaitMs);
    // The listing lives on this stack: a request still running must not call back into it.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    if (!finished || !listing.finished || listing.failed) {
        return {};  // cut short: the server went away
    }
    return std::move(listing.devices);
}

std::vector<std::u16string> pulseDeviceDescriptions(PulseContext& context,
                                                    PulseDirection direction) {
    PulseContext::Lock lock(context);
    std::vector<std::u16string> descriptions;
    for (PulseDevice& device : listPulseDevices(context, direction)) {
        descriptions.push_back(std::move(device.description));
    }
    return descriptions;
}

}  // namespace zundial::platform
