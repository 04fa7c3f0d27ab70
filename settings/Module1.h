#pragma once
#include <QString>
#include <array>
#include <cstdint>

// The state that every window of the program shares: the picture list, the
// place in the show, the user's settings and the copies the dialogs keep so
// that Cancel can undo their changes. Read and written directly.
namespace Module1 {

constexpr int kPicListSlots = 50001;      // indexes 0 to 50000
constexpr int kMaxPictures = 32767;       // the count is a 16-bit number

using PicArray = std::array<QString, kPicListSlots>;

extern PicArray PicList;
extern PicArray PicListSaved;
extern int16_t NextPic;
extern int16_t PicCount;
extern int16_t RandomOrder;     // 1 = random order
extern int16_t SubFolders;      // 1 = search the subfolders too
extern QString PicFolder;
extern QString PicDrive;
extern int16_t ZoomPics;        // 1 = enlarge small pictures
extern int32_t RunCount;
extern int16_t PicSeconds;
extern QString PicDriveSaved;
extern QString PicFolderSaved;
extern int16_t RandomOrderSaved;
extern int16_t SubFoldersSaved;
extern int16_t PicCountSaved;
extern int16_t PicSecondsSaved;
extern int16_t ZoomPicsSaved;
extern int32_t TwipsX;
extern int32_t TwipsY;
extern int16_t ShownPic;
extern bool ExitRequested;

// Every number back to 0 and every string to empty, as at program start.
void resetState();

// Appends a path to the picture list; false (nothing stored) when the list
// already holds the most pictures a 16-bit count can number.
bool appendPicture(const QString &path);

}  // namespace Module1
