#pragma once
#include "pictures/PictureList.h"

#include <QString>
#include <cstdint>

// The state that every window of the program shares: the picture list, the
// place in the show, the user's settings and the copies the dialogs keep so
// that Cancel can undo their changes. Read and written directly.
namespace Module1 {

// The pictures of the show: as many as the folder tree holds.
extern pictures::PictureList PicList;
inline int PicCount() { return PicList.size(); }
// Indexes into the list; -1 starts it from its first entry.
extern int32_t NextPic;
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
extern int16_t PicSecondsSaved;
extern int16_t ZoomPicsSaved;
extern int32_t TwipsX;
extern int32_t TwipsY;
extern int32_t ShownPic;
extern bool ExitRequested;

// Every number back to 0 and every string to empty, as at program start.
void resetState();

}  // namespace Module1
