// A modal message box with one OK button over a parent window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/message_box.h"

namespace zundial::platform {

class QtMessageBox final : public MessageBox {
public:
    explicit QtMessageBox(QWidget* owner) : owner_(owner) {}
    void showMessage(std::u16string_view text) override;
    void showWarning(std::u16string_view text) override;

private:
    void show(int icon, std::u16string_view text);

    QPointer<QWidget> owner_;
};

}  // namespace zundial::platform
