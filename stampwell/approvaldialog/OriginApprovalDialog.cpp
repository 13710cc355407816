/*
 * Builds the modal question for one origin: a question icon, the escaped origin in a rich-text
 * prompt, and allow and refuse buttons wired to accept and reject, so the caller reads the answer
 * from exec(). All widgets and the layout are children of the dialog and are freed with it.
 */
#include "stampwell/approvaldialog/OriginApprovalDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace stampwell::approvaldialog {

OriginApprovalDialog::OriginApprovalDialog(const QString& origin, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OriginApprovalDialog"));
    setWindowTitle(QStringLiteral("Stampwell 印章控件"));
    // Asked for by a service in the background: it must not hide behind the browser.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    auto* icon = new QLabel(this);
    // Sizes the icon by the style's message-box icon metric, so it matches standard message boxes.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    // The origin comes from a web page: shown as text, never as markup.
    auto* question = new QLabel(
        QStringLiteral("<p>网页 <b>%1</b> 请求使用本机的印章控件：读取、添加和删除 USB Key "
                       "上的印章。</p><p>只允许您信任的招投标平台。允许后该网页不再询问，"
                       "可用 <code>stampwell serve --forget</code> 撤销。</p>")
            .arg(origin.toHtmlEscaped()),
        this);
    question->setObjectName(QStringLiteral("question"));
    question->setTextFormat(Qt::RichText);
    question->setWordWrap(true);
    question->setMinimumWidth(360);

    auto* buttons = new QDialogButtonBox(this);
    allow_ = buttons->addButton(QStringLiteral("允许"), QDialogButtonBox::AcceptRole);
    refuse_ = buttons->addButton(QStringLiteral("拒绝"), QDialogButtonBox::RejectRole);
    // With auto-default off, giving the allow button focus does not make it the default, so Enter
    // keeps pressing refuse.
    allow_->setAutoDefault(false);
    refuse_->setDefault(true);
    refuse_->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch 1 gives the wrapping question all extra width beside the icon.
    row->addWidget(question, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace stampwell::approvaldialog
