#pragma once
// One pseudo-terminal: the slave stands for a serial port, the test drives the master.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <string>

struct Pty {
  int Master = -1, Slave = -1;
  QString SlavePath;
  Pty() {
    char name[128] = {};
    if (::openpty(&Master, &Slave, name, nullptr, nullptr) == 0) SlavePath = QString::fromLocal8Bit(name);
  }
  ~Pty() {
    if (Slave >= 0) ::close(Slave);
    if (Master >= 0) ::close(Master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // A master reports its slave's settings.
  termios SlaveTermios() const {
    termios t{};
    ::tcgetattr(Master, &t);
    return t;
  }
  // What the port sent, up to Want bytes, waiting about 2 s at most.
  std::string ReadMaster(size_t Want) const {
    std::string got;
    for (int tries = 0; tries < 200 && got.size() < Want; ++tries) {
      pollfd p{Master, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(Master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};
