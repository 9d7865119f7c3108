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

struct Defaults {
    pa_threaded_mainloop* mainloop;
    std::string sink;
    std::string source;
    bool finished = false;
};

// Main loop thread: the server's answer about itself, which names its default devices.
void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto& defaults = *static_cast<Defaults*>(userdata);
    if (info != nullptr) {
        defaults.sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
        defaults.source = info->default_source_name != nullptr ? info->default_source_name : "";
    }
    defaults.finished = true;
    PulseContext::signal(defaults.mainloop);
}

// Under the lock: a request's answer, waited for (bounded); false when it did not come.
template <typename Done>
bool await(PulseContext& context, pa_context* connection, pa_operation* operation, Done done) {
    if (operation == nullptr) {
        return false;
    }
    context.waitUntil(
        connection,
        [&] { return done() || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
        PulseContext::requestWaitMs);
    // The answer's target lives on the caller's stack: a request still running must not call
    // back into it.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done();
}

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
    const bool capture = direction == PulseDirection::Capture;
    Listing listing{context.mainloop(), {}};
    bool listed = await(context, connection,
                        capture ? pa_context_get_source_info_list(connection, onSource, &listing)
                                : pa_context_get_sink_info_list(connection, onSink, &listing),
                        [&] { return listing.finished; });
    if (!listed || listing.failed) {
        return {};  // cut short: the server went away
    }
    Defaults defaults{context.mainloop(), {}, {}};
    await(context, connection, pa_context_get_server_info(connection, onServerInfo, &defaults),
          [&] { return defaults.finished; });
    const std::string& defaultName = capture ? defaults.source : defaults.sink;
    // The default is described by the device it is now, so that the user sees which one that is.
    std::u16string description = u"Default";
    for (const PulseDevice& device : listing.devices) {
        if (device.name == defaultName) {
            description += u" (" + device.description + u")";
        }
    }
    listing.devices.insert(
        listing.devices.begin(),
        PulseDevice{capture ? "@DEFAULT_SOURCE@" : "@DEFAULT_SINK@", std::move(description), true});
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
