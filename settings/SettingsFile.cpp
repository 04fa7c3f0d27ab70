#include "settings/SettingsFile.h"

#include <limits>

namespace settingsfile {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool toInteger(const std::string &text, long long lo, long long hi, long long &out)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    if (b == e) {
        out = 0;
        return true;
    }
    bool negative = false;
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        ++b;
    }
    if (b == e)
        return false;
    long long value = 0;
    for (size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > hi + 1)  // stays far from long long's own limit
            return false;
    }
    if (negative)
        value = -value;
    if (value < lo || value > hi)
        return false;
    out = value;
    return true;
}

}  // namespace

void FieldReader::skipToFieldEnd()
{
    while (pos_ < s_.size() && s_[pos_] != ',' && !isLineEnd(s_[pos_]))
        ++pos_;
    if (pos_ >= s_.size())
        return;
    if (s_[pos_] == ',') {
        ++pos_;
    } else if (s_[pos_] == '\r') {
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '\n')
            ++pos_;
    } else {
        ++pos_;
    }
}

bool FieldReader::endsField(size_t at) const
{
    while (at < s_.size() && isBlank(s_[at]))
        ++at;
    return at >= s_.size() || s_[at] == ',' || isLineEnd(s_[at]);
}

bool FieldReader::next(std::string &value)
{
    if (pos_ >= s_.size())
        return false;
    while (pos_ < s_.size() && isBlank(s_[pos_]))
        ++pos_;
    if (pos_ >= s_.size())
        return false;
    if (s_[pos_] == '"') {
        const size_t start = pos_ + 1;
        size_t close = s_.find('"', start);
        if (close == std::string_view::npos) {
            value.assign(s_.substr(start));
            pos_ = s_.size();
            return true;
        }
        // A name may itself hold quotes ("/say "cheese""). Each value is
        // written on a line of its own, so when text follows the first
        // closing quote and the line ends in a quote, that last quote
        // closes the value. A quote followed by the field's end (a comma
        // or the line's end) closes it as before, so files without inner
        // quotes, also several values on one line, read as they always did.
        size_t lineEnd = start;
        while (lineEnd < s_.size() && !isLineEnd(s_[lineEnd]))
            ++lineEnd;
        if (close < lineEnd && !endsField(close + 1)) {
            size_t last = lineEnd;
            while (last > close + 1 && isBlank(s_[last - 1]))
                --last;
            if (last > close + 1 && s_[last - 1] == '"')
                close = last - 1;
        }
        value.assign(s_.substr(start, close - start));
        pos_ = close + 1;
        skipToFieldEnd();
        return true;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != ',' && !isLineEnd(s_[pos_]))
        ++pos_;
    size_t end = pos_;
    while (end > start && isBlank(s_[end - 1]))
        --end;
    value.assign(s_.substr(start, end - start));
    skipToFieldEnd();
    return true;
}

bool toInt16(const std::string &text, int16_t &out)
{
    long long v = 0;
    if (!toInteger(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), v))
        return false;
    out = static_cast<int16_t>(v);
    return true;
}

bool toInt32(const std::string &text, int32_t &out)
{
    long long v = 0;
    if (!toInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::string format(const Values &v)
{
    std::string out;
    auto line = [&out](const std::string &text) {
        out += text;
        out += "\r\n";
    };
    line(std::to_string(v.NextPic));
    line(std::to_string(v.RandomOrder));
    line(std::to_string(v.SubFolders));
    line(std::to_string(v.ZoomPics));
    line(std::to_string(v.PicSeconds));
    line('"' + v.PicFolder + '"');
    line('"' + v.PicDrive + '"');
    line(std::to_string(v.RunCount));
    return out;
}

int parse(std::string_view bytes, Values &v)
{
    FieldReader reader(bytes);
    int read = 0;
    std::string field;
    auto number16 = [&](int16_t &target) {
        if (reader.next(field) && toInt16(field, target))
            ++read;
    };
    auto text = [&](std::string &target) {
        if (reader.next(field)) {
            target = field;
            ++read;
        }
    };
    // The place is as large as the list: the whole 32-bit range.
    if (reader.next(field) && toInt32(field, v.NextPic))
        ++read;
    number16(v.RandomOrder);
    number16(v.SubFolders);
    number16(v.ZoomPics);
    number16(v.PicSeconds);
    text(v.PicFolder);
    text(v.PicDrive);
    if (reader.next(field) && toInt32(field, v.RunCount))
        ++read;
    return read;
}

}  // namespace settingsfile
