/*
 * Defines the shared state declared in Module1.h, starting every number at 0 and every string and
 * the list empty. resetState returns each variable, the saved copies included, to those same
 * starting values.
 */
#include "settings/Module1.h"

namespace Module1 {

pictures::PictureList PicList;
int32_t NextPic = 0;
int16_t RandomOrder = 0;
int16_t SubFolders = 0;
QString PicFolder;
QString PicDrive;
int16_t ZoomPics = 0;
int32_t RunCount = 0;
int16_t PicSeconds = 0;
QString PicDriveSaved;
QString PicFolderSaved;
int16_t RandomOrderSaved = 0;
int16_t SubFoldersSaved = 0;
int16_t PicSecondsSaved = 0;
int16_t ZoomPicsSaved = 0;
int32_t TwipsX = 0;
int32_t TwipsY = 0;
int32_t ShownPic = 0;
bool ExitRequested = false;

void resetState()
{
    PicList.clear();
    NextPic = 0;
    // Chained assignment: all four settings become 0 in one statement.
    RandomOrder = SubFolders = ZoomPics = PicSeconds = 0;
    PicFolder.clear();
    PicDrive.clear();
    RunCount = 0;
    PicDriveSaved.clear();
    PicFolderSaved.clear();
    // The Cancel copies are cleared too, so nothing from before the reset can be restored.
    RandomOrderSaved = SubFoldersSaved = PicSecondsSaved = ZoomPicsSaved = 0;
    TwipsX = TwipsY = 0;
    ShownPic = 0;
    ExitRequested = false;
}

}  // namespace Module1
