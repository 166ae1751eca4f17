#ifndef PELMATIC_BENCH_APP_FRAMEEVENTS_H
#define PELMATIC_BENCH_APP_FRAMEEVENTS_H

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace pelmatic::bench {

/// Calls `start`, then runs the window's events until `sender` emits `signal` (the window reads
/// archives and records on threads of its own and says when it is done); returns false when the
/// signal did not come within `limitMs`.
template <typename Sender, typename Signal, typename Start>
bool RunUntil(Sender* sender, Signal signal, Start start, int limitMs = 60000)
{
    QEventLoop loop;
    bool fired = false;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    start();
    if (!fired)
        loop.exec();
    QObject::disconnect(connection);
    return fired;
}

} // namespace pelmatic::bench

#endif
