#pragma once

#include <QObject>
#include <memory>

class QWidget;
class Catalog;
class FirstPaintWatch;

// Brings the catalog's long lists their other rows: read once the main window has first been
// painted (their first rows were enough for that), brought as soon as they have been read, or at
// once when input comes before: a key pressed or a list scrolled meanwhile waits for the whole
// lists, then acts on them.
class ListCompletion : public QObject {
public:
    ListCompletion(QWidget& window, Catalog& catalog);
    ~ListCompletion() override;
    ListCompletion(const ListCompletion&) = delete;
    ListCompletion& operator=(const ListCompletion&) = delete;

private:
    void complete();

    Catalog& m_catalog;
    std::unique_ptr<FirstPaintWatch> m_watch;
    bool m_done = false;
};
