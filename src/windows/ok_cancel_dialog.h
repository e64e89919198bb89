// OkCancelDialog: a dialog whose buttons are OK and Cancel (the settings
// dialogs, the log-in and administrator prompts, the address dialog).
//
// The dialog makes its two buttons where it wants them in its own order of
// controls (MakeOkCancel), then either lays them out in the row under its
// contents (OkCancelRow) or places them itself (PlaceOkCancel). OK is the
// default button; each click runs the dialog's handler of the button's name
// through Guard, and Esc and the close box run cmdCancel_Click as DialogBase
// says. The buttons are named "cmdOK" and "cmdCancel", the keys of their texts
// in the caption file.
#pragma once

#include "windows/dialog_base.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <initializer_list>

class OkCancelDialog : public DialogBase {
    Q_OBJECT
public:
    explicit OkCancelDialog(QWidget* parent = nullptr);

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    virtual void cmdOK_Click() = 0;
    virtual void cmdCancel_Click() = 0;

protected:
    void OnCancel() override { cmdCancel_Click(); }

    // Makes cmdOK and cmdCancel with their built-in texts and wires them.
    void MakeOkCancel(const QString& okText = QStringLiteral("&OK"),
                      const QString& cancelText = QStringLiteral("&Cancel"));
    // The row under a dialog laid out by layouts: `leading` at the left, OK
    // and Cancel at the right.
    QHBoxLayout* OkCancelRow(std::initializer_list<QWidget*> leading = {}) const;
    // For a dialog placed by coordinates: OK at (left, top), Cancel beside it.
    void PlaceOkCancel(int left, int top) const;
};
