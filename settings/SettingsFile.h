#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The bytes of the settings file: eight values, one a line, each line ended
// by CR LF; numbers in plain decimal, strings between double quotes. Kept
// free of any toolkit so that it can be fuzzed on its own.
namespace settingsfile {

struct Values {
    int32_t NextPic = 0;
    int16_t RandomOrder = 0;
    int16_t SubFolders = 0;
    int16_t ZoomPics = 0;
    int16_t PicSeconds = 0;
    std::string PicFolder;  // bytes in the locale's encoding
    std::string PicDrive;
    int32_t RunCount = 0;
};

std::string format(const Values &v);

// Reads the eight fields in order into v. A field that cannot be read or
// converted leaves its value as it was and reading goes on with the next;
// reading past the end of the bytes fails for every field still to come.
// Returns how many fields were read.
int parse(std::string_view bytes, Values &v);

// One field's text: leading blanks skipped; a quoted field runs to the next
// quote (what follows it up to the field's end is ignored), unless text
// follows that quote on its line and the line ends in a quote: then it runs
// to that last quote, so a name holding quotes reads back whole. Any other
// field runs to the next comma or line end. False past the end of the bytes.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : s_(bytes) {}
    bool next(std::string &value);

private:
    void skipToFieldEnd();
    bool endsField(size_t at) const;  // only blanks before a comma, a line end or the end
    std::string_view s_;
    size_t pos_ = 0;
};

// Whole decimal numbers with an optional sign; the empty text is 0.
bool toInt16(const std::string &text, int16_t &out);
bool toInt32(const std::string &text, int32_t &out);

}  // namespace settingsfile
