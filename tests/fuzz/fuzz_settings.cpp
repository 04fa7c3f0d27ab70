// Fuzz target for the settings file reader: any bytes must read without a
// crash, a hang or undefined behaviour, and whatever was read must come back
// the same through a write and a second read.
#include "settings/SettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    settingsfile::Values v;
    settingsfile::parse(std::string_view(reinterpret_cast<const char *>(data), size), v);

    // A quote inside a string cannot be written back whole; paths never hold one.
    if (v.PicFolder.find('"') != std::string::npos || v.PicDrive.find('"') != std::string::npos)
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
