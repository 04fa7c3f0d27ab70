// Fuzz target for the settings file reader: any bytes must read without a
// crash, a hang or undefined behaviour, and whatever was read must come back
// the same through a write and a second read.
#include "settings/SettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

static bool writableWhole(const std::string &s)
{
    if (s.find('"') == std::string::npos)
        return true;
    if (s.find_first_of("\r\n") != std::string::npos)
        return false;
    for (size_t i = s.find('"'); i != std::string::npos; i = s.find('"', i + 1)) {
        size_t j = i + 1;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
            ++j;
        if (j < s.size() && s[j] == ',')
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    settingsfile::Values v;
    settingsfile::parse(std::string_view(reinterpret_cast<const char *>(data), size), v);

    // A string with a line end, or with a quote that is followed by a comma
    // (blanks between), cannot be written back whole; any other quote can.
    if (!writableWhole(v.PicFolder) || !writableWhole(v.PicDrive))
        return 0;
    settingsfile::Values back;
    back.PicFolder = "sentinel";
    if (settingsfile::parse(settingsfile::format(v), back) != 8)
        std::abort();
    if (back.NextPic != v.NextPic || back.RandomOrder != v.RandomOrder || back.SubFolders != v.SubFolders
        || back.ZoomPics != v.ZoomPics || back.PicSeconds != v.PicSeconds || back.PicFolder != v.PicFolder
        || back.PicDrive != v.PicDrive || back.RunCount != v.RunCount)
        std::abort();
    return 0;
}
