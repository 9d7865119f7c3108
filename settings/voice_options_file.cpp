/*
 * Reads the voice options text one line at a time into a VoiceOptionsReading. Each line loses its
 * "#" comment and surrounding blanks, is split at the first "=", and is matched against the two
 * known keys. A line that cannot be read keeps that key's default and adds one problem text naming
 * its line. loadVoiceOptions reads the whole file from the given directory and passes it to the
 * parser; a file that does not open gives the defaults with no problems.
 */
#include "settings/voice_options_file.h"

#include <fstream>
#include <sstream>

namespace zundial::settings {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    // Once a first non-blank is found, a last one exists too, so the length is last - first + 1;
    // for example "  on \r" gives "on".
    return text.substr(first, last - first + 1);
}

// On and off in the words people write in such files.
bool readSwitch(std::string_view value, bool& out) {
    if (value == "on" || value == "yes" || value == "true" || value == "1") {
        out = true;
        return true;
    }
    if (value == "off" || value == "no" || value == "false" || value == "0") {
        out = false;
        return true;
    }
    // Any other word, including an empty value or "On", leaves out untouched and is refused.
    return false;
}

}  // namespace

VoiceOptionsReading parseVoiceOptions(std::string_view text) {
    VoiceOptionsReading reading;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without "\n" is still read; a trailing "\n" empties the text and ends the
        // loop without adding an empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines are counted too, so the numbers in problem texts match the
        // file's own lines.
        ++lineNumber;
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const auto equals = line.find('=');
        const std::string_view key = trimmed(line.substr(0, equals));
        // A line without "=" gets an empty value, which neither key accepts, so it is reported.
        const std::string_view value = equals == std::string_view::npos
                                           ? std::string_view{}
                                           : trimmed(line.substr(equals + 1));
        bool understood = false;
        if (key == "echo-cancellation") {
            understood = readSwitch(value, reading.options.echoCancellation);
        } else if (key == "echo-delay") {
            understood = value == "estimated" || value == "reported";
            if (understood) {
                reading.options.reportedEchoDelay = value == "reported";
            }
        }
        if (!understood) {
            reading.problems.push_back(std::string(voiceOptionsFileName) + " line " +
                                       std::to_string(lineNumber) + ": \"" + std::string(line) +
                                       "\" is not understood and was left out");
        }
    }
    return reading;
}

VoiceOptionsReading loadVoiceOptions(const std::filesystem::path& directory) {
    std::ifstream file(directory / voiceOptionsFileName, std::ios::binary);
    if (!file) {
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseVoiceOptions(text.str());
}

}  // namespace zundial::settings
