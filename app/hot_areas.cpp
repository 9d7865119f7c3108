/*
 * Holds the table of hot area rectangles and tracks the pointer over them. A move repaints at most
 * two areas: the one left and the one entered. A press over the lit area runs its action and draws
 * it pressed; a press anywhere else starts a window drag. The release restores the normal picture,
 * and drawnArea and drawnRect remember the last area drawn.
 */
#include "app/hot_areas.h"

namespace zundial::app {

// The row index equals the action: rows 0 to 11 are the keypad with their characters, and rows 12
// to 22 are the named keys, with key 0.
const std::array<HotArea, 23> hotAreas = {{
    {0, u'1', 40, 327, 89, 358},           {1, u'2', 93, 327, 143, 358},
    {2, u'3', 147, 327, 197, 358},         {3, u'4', 42, 363, 89, 395},
    {4, u'5', 93, 363, 143, 395},          {5, u'6', 147, 363, 197, 395},
    {6, u'7', 47, 399, 89, 431},           {7, u'8', 93, 399, 143, 431},
    {8, u'9', 147, 399, 197, 431},         {9, u'0', 89, 434, 116, 468},
    {10, u'*', 53, 434, 88, 464},          {11, u'#', 148, 434, 184, 461},
    {CallKey, 0, 39, 298, 88, 323},        {HangUpKey, 0, 160, 298, 199, 324},
    {CallRecordsKey, 0, 35, 14, 70, 30},   {ClearKey, 0, 119, 434, 148, 468},
    {MicUpKey, 0, 65, 260, 78, 279},       {MicDownKey, 0, 31, 255, 44, 269},
    {SpeakerUpKey, 0, 159, 262, 178, 276}, {SpeakerDownKey, 0, 198, 255, 209, 269},
    {CloseKey, 0, 186, 19, 198, 30},       {MinimiseKey, 0, 171, 17, 181, 26},
    {MenuKey, 0, 105, 269, 134, 291},
}};

int HotAreaPointer::find(int x, int y) const {
    for (int row = 0; row < hotAreaCount; ++row) {
        if (hotAreas[static_cast<std::size_t>(row)].contains(x, y)) {
            return row;
        }
    }
    return -1;
}

void HotAreaPointer::draw(int row, HotAreaPicture picture) {
    drawnArea = row;
    drawnRect = hotAreas[static_cast<std::size_t>(row)].drawn();
    view_.drawHotArea(picture, drawnRect);
}

void HotAreaPointer::mouseMove(int x, int y) {
    // While the pointer stays inside the lit area, nothing is redrawn.
    if (hoverIndex != -1 && hotAreas[static_cast<std::size_t>(hoverIndex)].contains(x, y)) {
        return;
    }
    int row = find(x, y);
    if (row != -1) {
        if (hoverIndex != -1) {
            draw(hoverIndex, NormalPicture);
        }
        hoverIndex = row;
        draw(row, HoverPicture);
    } else if (hoverIndex != -1) {
        draw(hoverIndex, NormalPicture);
        hoverIndex = -1;
    }
}

void HotAreaPointer::leftButtonDown(int x, int y) {
    // dragPending stays set only when no area is lit, so a press on a key never drags the window.
    dragPending = true;
    if (hoverIndex != -1) {
        // The action first (the option sheet returns only once closed), then the pressed look.
        view_.runAction(hotAreas[static_cast<std::size_t>(drawnArea)]);
        view_.drawHotArea(PressPicture, drawnRect);
        pressShown = true;
        dragPending = false;
    }
    if (dragPending) {
        view_.dragWindow(QPoint(x, y));
    }
}

void HotAreaPointer::leftButtonUp() {
    if (pressShown) {
        view_.drawHotArea(NormalPicture, drawnRect);
        pressShown = false;
    }
}

}  // namespace zundial::app
