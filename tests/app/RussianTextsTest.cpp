// What Qt draws itself speaks Russian, as the program does; the program's three boxes keep the
// English buttons they always had.
#include "app/ui/MessageBoxDialogs.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The texts of the buttons of the modal window on screen, left to right, and which is the default.
struct RussianTextsSeen {
    QStringList buttons;
    QString defaultButton;
    QStringList labels;
};

RussianTextsSeen russianTextsOfModal(QWidget* modal) {
    RussianTextsSeen seen;
    QList<QPushButton*> buttons = modal->findChildren<QPushButton*>();
    buttons.removeIf([](const QPushButton* b) { return !b->isVisible() || b->text().isEmpty(); });
    std::sort(buttons.begin(), buttons.end(), [](const QPushButton* a, const QPushButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (const QPushButton* button : buttons) {
        seen.buttons << button->text();
        if (button->isDefault())
            seen.defaultButton = button->text();
    }
    for (const QLabel* label : modal->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            seen.labels << label->text();
    return seen;
}

// Runs show() while a box comes up; reads the box, then closes it.
RussianTextsSeen russianTextsOfBox(const std::function<void()>& show) {
    RussianTextsSeen seen;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen = russianTextsOfModal(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    show();
    return seen;
}

} // namespace

TEST(RussianTexts, QtsDialogsAndMenusAreRussianWhileTheBoxesKeepTheirButtons) {
    MessageBoxDialogs dialogs;
    // The import's file dialog (Ctrl+O).
    const RussianTextsSeen files = russianTextsOfBox(
        [&] { EXPECT_TRUE(dialogs.chooseFiles(u"Импорт списка"_s, u"Все файлы (*)"_s).isEmpty()); });
    EXPECT_EQ(files.buttons, (QStringList{u"&Открыть"_s, u"Отмена"_s}));
    EXPECT_TRUE(files.labels.contains(u"&Имя файла:"_s)) << files.labels.join(u" | "_s).toStdString();
    EXPECT_TRUE(files.labels.contains(u"Типы файлов:"_s)) << files.labels.join(u" | "_s).toStdString();

    // The three boxes.
    const RussianTextsSeen message = russianTextsOfBox([&] { dialogs.message(u"Сообщение"_s); });
    EXPECT_EQ(message.buttons, QStringList{u"OK"_s});
    const RussianTextsSeen error = russianTextsOfBox([&] { dialogs.error(u"Ошибка"_s); });
    EXPECT_EQ(error.buttons, QStringList{u"OK"_s});
    const RussianTextsSeen question = russianTextsOfBox([&] { EXPECT_TRUE(dialogs.question(u"Да?"_s)); });
    EXPECT_EQ(question.buttons, (QStringList{u"&Yes"_s, u"&No"_s}));
    EXPECT_EQ(question.defaultButton, u"&Yes"_s);
    // A box with details: its details button is Qt's own, and Russian.
    const RussianTextsSeen detailed =
        russianTextsOfBox([&] { dialogs.information(u"Добавлено записей: 1. Пропущено: 1."_s, u"a:1"_s); });
    // (in the order the desktop's style puts them)
    QStringList detailButtons = detailed.buttons;
    detailButtons.sort();
    EXPECT_EQ(detailButtons, (QStringList{u"OK"_s, u"Показать подробности..."_s}));

    // The search box's context menu, as a right click opens it.
    MainWindowFixture app;
    app.start();
    auto* search = app.window->findChild<QLineEdit*>(u"FindEdit"_s);
    ASSERT_NE(search, nullptr);
    search->setText(u"радио"_s);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), search->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(search, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text().split(u'\t').first();
    menu->close();
    EXPECT_EQ(items, (QStringList{u"&Отменить действие"_s, u"&Повторить действие"_s, u"&Вырезать"_s,
                                  u"&Копировать"_s, u"В&ставить"_s, u"Удалить"_s, u"Выделить всё"_s}));
}
