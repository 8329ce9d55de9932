/*
 * Dialog that searches the station directory and shows the results in a four-column grid. Edits to
 * either box restart a 300 ms single-shot timer, and its timeout runs searchNow. The directory
 * answers through its searched or failed signals, which fill the grid or the status bar. Each
 * result list is copied into m_stations, which selected() indexes by the grid's current row, so
 * the rows and that list must stay in step. Play and add go through the Actions callbacks, and
 * each success is reported to the directory with countClick.
 */
#include "radio/ui/StationDirectoryWindow.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/Failure.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StationDirectoryWindow::StationDirectoryWindow(StationDirectory& directory, Actions actions, Dialogs& dialogs,
                                               QWidget* parent)
    : QDialog(parent), m_directory(directory), m_actions(std::move(actions)), m_dialogs(dialogs),
      m_search(new QLineEdit(this)), m_country(new QLineEdit(this)), m_grid(new QTableWidget(0, 4, this)),
      m_play(new QPushButton(u"Слушать"_s, this)), m_add(new QPushButton(u"Добавить в радио"_s, this)),
      m_status(new QStatusBar(this)) {
    setObjectName(u"StationDirectoryWindow"_s);
    setWindowTitle(u"Каталог радиостанций"_s);
    m_search->setObjectName(u"DirectorySearchEdit"_s);
    m_country->setObjectName(u"DirectoryCountryEdit"_s);
    m_grid->setObjectName(u"DirectoryGrid"_s);
    m_play->setObjectName(u"DirectoryPlayButton"_s);
    m_add->setObjectName(u"DirectoryAddButton"_s);
    m_status->setObjectName(u"DirectoryStatus"_s);

    // The country starts as the desktop's; two letters or none.
    m_country->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[A-Za-z]{0,2}"_s), m_country));
    m_country->setMaxLength(2);
    // An unknown desktop territory leaves the box empty. Otherwise it gets the two-letter code,
    // for example "DE" for Germany. setText does not emit textEdited, so this does not start the
    // timer.
    if (const QLocale::Territory territory = QLocale::system().territory();
        territory != QLocale::AnyTerritory)
        m_country->setText(QLocale::territoryToCode(territory));
    auto* boxes = new QFormLayout;
    boxes->addRow(u"Поиск"_s, m_search);
    boxes->addRow(u"Страна"_s, m_country);

    m_grid->setHorizontalHeaderLabels({u"Название"_s, u"Страна"_s, u"Жанры"_s, u"Битрейт"_s});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    // Buttons in a QDialog are auto-default. Turning that off keeps Enter in a search box from
    // pressing Play or Add.
    for (QPushButton* button : {m_play, m_add})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_play);
    buttons->addWidget(m_add);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    resize(720, 480);

    // Every edit restarts the single-shot timer, so a search runs only after 300 ms without
    // typing. qOverload<> picks the start() that takes no argument and so keeps the set interval.
    m_typing.setSingleShot(true);
    m_typing.setInterval(300);
    connect(&m_typing, &QTimer::timeout, this, &StationDirectoryWindow::searchNow);
    connect(m_search, &QLineEdit::textEdited, &m_typing, qOverload<>(&QTimer::start));
    connect(m_country, &QLineEdit::textEdited, &m_typing, qOverload<>(&QTimer::start));
    // An activated row, from Enter or the platform's activation click, plays like the Play button
    // does.
    connect(m_grid, &QTableWidget::activated, this, &StationDirectoryWindow::playSelected);
    connect(m_play, &QPushButton::clicked, this, &StationDirectoryWindow::playSelected);
    connect(m_add, &QPushButton::clicked, this, &StationDirectoryWindow::addSelected);
    connect(&m_directory, &StationDirectory::searched, this, &StationDirectoryWindow::showStations);
    connect(&m_directory, &StationDirectory::failed, this, &StationDirectoryWindow::showFailure);
}

void StationDirectoryWindow::showAndSearch() {
    show();
    raise();
    activateWindow();
    m_search->setFocus();
    // Searches at once instead of waiting for the typing timer, so the window fills as soon as it
    // opens.
    searchNow();
}

void StationDirectoryWindow::searchNow() {
    // Stops a pending timeout, so a search begun by showAndSearch is not repeated 300 ms later.
    m_typing.stop();
    // The validator lets lower-case letters through, so the country is upper-cased here: "de" is
    // sent as "DE".
    m_directory.search(m_search->text().trimmed(), m_country->text().trimmed().toUpper());
}

void StationDirectoryWindow::showStations(const QList<DirectoryStation>& stations) {
    // Replaced before the rows are rebuilt, so selected() always indexes the list that the grid
    // shows.
    m_stations = stations;
    m_grid->setRowCount(static_cast<int>(stations.size()));
    for (int row = 0; row < stations.size(); ++row) {
        const DirectoryStation& station = stations[row];
        const QStringList cells{station.name, station.country, station.tags,
                                station.bitrate > 0 ? QString::number(station.bitrate) : QString()};
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Selecting the first row lets Enter or Play work without a click. An empty result leaves the
    // grid with no current row.
    if (!stations.isEmpty())
        m_grid->selectRow(0);
    // Clears any earlier failure message once a search succeeds.
    m_status->clearMessage();
}

// The grid is left as it was, so the results of the last successful search stay on screen under
// the message.
void StationDirectoryWindow::showFailure(const QString& reason) {
    m_status->showMessage(u"Каталог недоступен: "_s + reason);
}

const DirectoryStation* StationDirectoryWindow::selected() const {
    const int row = m_grid->currentRow();
    // currentRow is -1 when no row is current. The bound check also covers a row that m_stations
    // does not reach.
    return row >= 0 && row < m_stations.size() ? &m_stations[row] : nullptr;
}

void StationDirectoryWindow::playSelected() {
    if (const DirectoryStation* station = selected()) {
        m_actions.play(*station);
        m_directory.countClick(station->uuid);
    }
}

void StationDirectoryWindow::addSelected() {
    const DirectoryStation* station = selected();
    if (!station)
        return;
    // The add callback may throw Failure. That is shown in an error box, and no click is counted.
    try {
        if (!m_actions.add(*station)) {
            m_dialogs.information(u"Эта станция уже есть в списке."_s);
            return;
        }
    } catch (const Failure& failure) {
        m_dialogs.error(errorBoxText(failure.message()));
        return;
    }
    // Only a station that was really added is counted. A duplicate returns earlier after its own
    // message.
    m_directory.countClick(station->uuid);
    m_dialogs.information(u"Станция добавлена в список «Радио»."_s);
}
