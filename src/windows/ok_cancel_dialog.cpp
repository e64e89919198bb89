/*
 * Builds a dialog's OK and Cancel buttons and puts them either at the right end of a layout row or
 * at fixed coordinates. MakeOkCancel must run first, since OkCancelRow and PlaceOkCancel use cmdOK
 * and cmdCancel.
 */
#include "windows/ok_cancel_dialog.h"

namespace {
constexpr int kButtonWidth = 92;
constexpr int kButtonHeight = 28;
// With 92-wide buttons this leaves an 8-pixel gap: OK placed at left 10 spans 10..101, and Cancel
// starts at 110.
constexpr int kButtonStep = 100;  // from one button's left edge to the next one's
}  // namespace

OkCancelDialog::OkCancelDialog(QWidget* parent) : DialogBase(parent) {}

void OkCancelDialog::MakeOkCancel(const QString& okText, const QString& cancelText)
{
    cmdOK = new QPushButton(okText, this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(cancelText, this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { Guard("cmdOK_Click", [this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { Guard("cmdCancel_Click", [this] { cmdCancel_Click(); }); });
}

QHBoxLayout* OkCancelDialog::OkCancelRow(std::initializer_list<QWidget*> leading) const
{
    auto* row = new QHBoxLayout;
    for (QWidget* button : leading)
        row->addWidget(button);
    // The stretch pushes OK and Cancel to the right edge, after any leading widgets.
    row->addStretch(1);
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
    return row;
}

void OkCancelDialog::PlaceOkCancel(int left, int top) const
{
    cmdOK->setGeometry(left, top, kButtonWidth, kButtonHeight);
    cmdCancel->setGeometry(left + kButtonStep, top, kButtonWidth, kButtonHeight);
}
