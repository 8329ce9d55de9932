/*
 * Checks that MessageBoxDialogs' two yes/no questions put Yes left of No under each of Qt's four
 * dialog button layouts, and that Enter's default is Yes for question and No for
 * questionDefaultNo. A proxy style forces each layout in turn. A zero-delay timer runs once the
 * question's modal loop is up: it reads the buttons of the active box, orders them by x position
 * and clicks the default, which ends the question with that button's answer.
 */
#include "app/ui/MessageBoxDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A desktop's dialog button order, as GNOME, KDE and macOS have it.
class DesktopButtonOrder : public QProxyStyle {
public:
    // Uses Fusion as the base, so only the button layout changes between runs.
    explicit DesktopButtonOrder(int layout) : QProxyStyle(u"Fusion"_s), m_layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Only the dialog button layout hint is overridden; every other hint is answered by the
        // base style.
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    int m_layout;
};

} // namespace

TEST(QuestionBox, YesComesBeforeNoOnEveryDesktopAndEnterGivesTheAskedDefault) {
    MessageBoxDialogs dialogs;
    struct Ask {
        bool (MessageBoxDialogs::*question)(const QString&);
        QString defaultText;
    };
    // A question whose Yes cannot be undone (removing rows) has No as its default.
    for (const Ask& ask : {Ask{&MessageBoxDialogs::question, u"&Yes"_s},
                           Ask{&MessageBoxDialogs::questionDefaultNo, u"&No"_s}}) {
        for (const int layout : {int(QDialogButtonBox::WinLayout), int(QDialogButtonBox::GnomeLayout),
                                 int(QDialogButtonBox::KdeLayout), int(QDialogButtonBox::MacLayout)}) {
            SCOPED_TRACE(layout);
            SCOPED_TRACE(ask.defaultText.toStdString());
            // QApplication takes ownership of the style and replaces the one set on the previous
            // pass.
            QApplication::setStyle(new DesktopButtonOrder(layout));
            QStringList order;
            QString defaultText;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
                std::sort(buttons.begin(), buttons.end(),
                          [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
                for (const QPushButton* button : buttons)
                    order << button->text();
                defaultText = box->defaultButton()->text();
                box->defaultButton()->click();
            });
            // The default is clicked, so the question returns true only where the default is Yes.
            EXPECT_EQ((dialogs.*ask.question)(u"?"_s), ask.defaultText == u"&Yes"_s);
            EXPECT_EQ(order, (QStringList{u"&Yes"_s, u"&No"_s}));
            EXPECT_EQ(defaultText, ask.defaultText);
        }
    }
}
