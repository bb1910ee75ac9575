#pragma once
// The one way window tests reach a control: by its objectName, among the
// window's children. A name that is missing, or names more than one control
// of the type, fails the test with what was looked for.
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace yarvo::test {

template <class T>
T *control(const QObject *window, const char *objectName) {
    if (!window) {
        const std::string what = std::string("no window to find \"") + objectName + "\" in";
        ADD_FAILURE() << what;
        throw std::logic_error(what);
    }
    const QList<T *> found = window->findChildren<T *>(QString::fromLatin1(objectName));
    if (found.size() == 1) return found.first();
    const std::string what = std::string(found.isEmpty() ? "no control" : "more than one control") + " named \"" +
                             objectName + "\" of type " + T::staticMetaObject.className() + " in " +
                             window->objectName().toStdString();
    ADD_FAILURE() << what;
    throw std::logic_error(what);
}

template <class T, class W>
T *control(const std::unique_ptr<W> &window, const char *objectName) {
    return control<T>(static_cast<const QObject *>(window.get()), objectName);
}

}  // namespace yarvo::test
