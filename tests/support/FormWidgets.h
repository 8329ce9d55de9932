/*
 * Looks up the main and favourites windows' controls by object name for tests. widgetNamed
 * searches all descendants of a form and keeps only a control whose top-level window is the form
 * itself, throwing std::logic_error when none matches. Each struct resolves all its controls in
 * its constructor, so building one fails at once if the form lacks any of them, with the missing
 * name in the message. Afterwards the members are plain pointers into the form and are valid only
 * while it lives.
 */
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <stdexcept>
#include <string>

// The forms' controls as the tests reach them: by their object names, the way a user's
// tools see them, not through the forms' generated classes.
// Only controls of the form's own window count: a window it owns (the add-ons window) has
// controls of the same names.
template <class T> T* widgetNamed(const QWidget* form, const char* name) {
    // findChildren searches recursively for the exact object name and type, so a control with the
    // right name but another class is passed over. Of several matches in the form's window, the
    // first one found wins.
    for (T* found : form->findChildren<T*>(QString::fromLatin1(name)))
        if (found->window() == form)
            return found;
    // Reached when there is no match, or when every match sits in another window, such as a
    // control of this name found only in a window the form owns.
    throw std::logic_error(std::string("no control named ") + name);
}

// Members are initialised in declaration order, so the first missing control in that order is the
// one named in the exception.
struct MainWindowWidgets {
    explicit MainWindowWidgets(const QWidget* form)
        : sPageControl1(widgetNamed<QTabWidget>(form, "sPageControl1")),
          sPageControl2(widgetNamed<QTabWidget>(form, "sPageControl2")),
          sTabSheet2(widgetNamed<QWidget>(form, "sTabSheet2")),
          sTabSheet3(widgetNamed<QWidget>(form, "sTabSheet3")),
          sDBGrid1(widgetNamed<QTableView>(form, "sDBGrid1")),
          sDBGrid2(widgetNamed<QTableView>(form, "sDBGrid2")),
          sDBGrid3(widgetNamed<QTableView>(form, "sDBGrid3")),
          FindEdit(widgetNamed<QLineEdit>(form, "FindEdit")), sEdit1(widgetNamed<QLineEdit>(form, "sEdit1")),
          sEdit2(widgetNamed<QLineEdit>(form, "sEdit2")),
          sCheckBox1(widgetNamed<QCheckBox>(form, "sCheckBox1")),
          sComboBox1(widgetNamed<QComboBox>(form, "sComboBox1")),
          sLabel12(widgetNamed<QLabel>(form, "sLabel12")), sLabel15(widgetNamed<QLabel>(form, "sLabel15")),
          sBitBtn1(widgetNamed<QAbstractButton>(form, "sBitBtn1")),
          sBitBtn2(widgetNamed<QAbstractButton>(form, "sBitBtn2")),
          sBitBtn3(widgetNamed<QAbstractButton>(form, "sBitBtn3")),
          sBitBtn4(widgetNamed<QAbstractButton>(form, "sBitBtn4")),
          sBitBtn5(widgetNamed<QAbstractButton>(form, "sBitBtn5")),
          sBitBtn6(widgetNamed<QAbstractButton>(form, "sBitBtn6")),
          sButton1(widgetNamed<QAbstractButton>(form, "sButton1")),
          FavoritesBitBtn(widgetNamed<QAbstractButton>(form, "FavoritesBitBtn")),
          AddToFavoritesBitBtn(widgetNamed<QAbstractButton>(form, "AddToFavoritesBitBtn")) {}

    // These pointers are not owned here; the form's widget tree deletes the controls.
    QTabWidget* sPageControl1;
    QTabWidget* sPageControl2;
    QWidget* sTabSheet2;
    QWidget* sTabSheet3;
    QTableView* sDBGrid1;
    QTableView* sDBGrid2;
    QTableView* sDBGrid3;
    QLineEdit* FindEdit;
    QLineEdit* sEdit1;
    QLineEdit* sEdit2;
    QCheckBox* sCheckBox1;
    QComboBox* sComboBox1;
    QLabel* sLabel12;
    QLabel* sLabel15;
    QAbstractButton* sBitBtn1;
    QAbstractButton* sBitBtn2;
    QAbstractButton* sBitBtn3;
    QAbstractButton* sBitBtn4;
    QAbstractButton* sBitBtn5;
    QAbstractButton* sBitBtn6;
    QAbstractButton* sButton1;
    QAbstractButton* FavoritesBitBtn;
    QAbstractButton* AddToFavoritesBitBtn;
};

// Resolved the same way for the favourites window, whose tab widget and grids share names with the
// main window's. The window check is what picks the right control when a search reaches both.
struct FavoritesWindowWidgets {
    explicit FavoritesWindowWidgets(const QWidget* form)
        : sPageControl1(widgetNamed<QTabWidget>(form, "sPageControl1")),
          sTabSheet1(widgetNamed<QWidget>(form, "sTabSheet1")),
          sTabSheet2(widgetNamed<QWidget>(form, "sTabSheet2")),
          sTabSheet3(widgetNamed<QWidget>(form, "sTabSheet3")),
          sDBGrid1(widgetNamed<QTableView>(form, "sDBGrid1")),
          sDBGrid2(widgetNamed<QTableView>(form, "sDBGrid2")),
          sDBGrid3(widgetNamed<QTableView>(form, "sDBGrid3")),
          StartsBitBtn(widgetNamed<QAbstractButton>(form, "StartsBitBtn")),
          DelsBitBtn(widgetNamed<QAbstractButton>(form, "DelsBitBtn")),
          ABCsBitBtn(widgetNamed<QAbstractButton>(form, "ABCsBitBtn")),
          ClosesBitBtn(widgetNamed<QAbstractButton>(form, "ClosesBitBtn")) {}

    QTabWidget* sPageControl1;
    QWidget* sTabSheet1;
    QWidget* sTabSheet2;
    QWidget* sTabSheet3;
    QTableView* sDBGrid1;
    QTableView* sDBGrid2;
    QTableView* sDBGrid3;
    QAbstractButton* StartsBitBtn;
    QAbstractButton* DelsBitBtn;
    QAbstractButton* ABCsBitBtn;
    QAbstractButton* ClosesBitBtn;
};
