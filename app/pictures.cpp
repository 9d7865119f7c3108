#include "app/pictures.h"

namespace zundial::app {

QString picturePath(int resource) {
    switch (resource) {
        case dialArrowPicture:
            return QStringLiteral(":/pictures/dial_arrow.png");
        default:
            return {};
    }
}

}  // namespace zundial::app
