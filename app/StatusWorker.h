// The status worker: the window's one background thread, keeping the
// service state label current and, while the database answered its last
// test, the published address and port.
//
// Every cycle it sleeps the interval (500 ms; settable for tests) through
// platform::Clock(), reads the composed service name and CorvenaDBConnect on
// the window thread, queries the state text itself, and when the text
// differs from the last one it handed over, shows it on the window thread.
// When the flag was set it then runs RefreshServerAddressAndPort on itself,
// reaching the window only through the same synchronised calls.
//
// Its calls onto the window thread are synchronised: queued with
// QMetaObject::invokeMethod, the worker waiting until each has run (a future
// rather than Qt's blocking connection, so that the thread checker sees the
// hand-over); the window thread never waits for the worker. An error ends
// its cycle silently.
//
// The thread is detached. It reaches the window only inside those calls,
// on the window thread, through a guarded pointer, so a window that is gone
// is never touched; once its window is gone, or a call is dropped unrun
// because the application ends, the worker ends.
//
// StartStatusWorker: window thread. The interval and the count: any thread.
#pragma once

#include <chrono>
#include <cstddef>

class TmainForm;

void StartStatusWorker(TmainForm* form);

std::chrono::milliseconds StatusWorkerInterval();
void SetStatusWorkerInterval(std::chrono::milliseconds interval);

// Workers inside a cycle (between two sleeps). A worker whose window is gone
// does nothing more once it has left its cycle, so whoever destroyed the
// window and wants to drop what the worker used (a database, a settings
// file) processes the window thread's events until this reads 0.
std::size_t BusyStatusWorkers();
