// Records until it is killed: the recorder's kill test runs this program and kills it with
// SIGKILL in the middle of a batch. Sample i holds position i, velocity 2i, torque -i and
// temperature i % 100 at time i, about 20,000 samples per second from a sampling thread.
// Argument: the directory to record into. Ends by itself after a minute.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "idbmanager.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const DictIndex position{0x6064, 0}, velocity{0x606C, 0}, torque{0x6077, 0},
        temperature{0x2016, 1};
    IDBManager manager(QString::fromLocal8Bit(argv[1]), nullptr);
    manager.startPick({position, velocity, torque, temperature});

    std::atomic<bool> done{false};
    std::thread sampling([&] {
        for (int i = 0; !done.load(); ++i) {
            const double x = i;
            manager.appendData(
                {{position, x}, {velocity, 2 * x}, {torque, -x}, {temperature, double(i % 100)}},
                x);
            if (i % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    const int code = app.exec();
    done = true;
    sampling.join();
    manager.stopPick();
    return code;
}
