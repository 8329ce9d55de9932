/*
 * Registers, once, an accessibility factory that presents the three named top-level windows as
 * window objects; returning null for anything else leaves it to the other factories.
 */
#include "app/ui/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface* windowInterface(const QString& /*className*/, QObject* object) {
    // The program's three windows, known by the object names they give themselves.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow())
        return nullptr;
    const QString name = widget->objectName();
    if (name != u"MainForm"_s && name != u"FavoriteForm"_s && name != u"Form5"_s)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void installWindowAccessibility() {
    // A function-local static initializes only once, so repeated calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
