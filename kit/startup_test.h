/* Helpers of the start-up tests (startup_test.cpp, startup_process_test.cpp):
 * a DOOR.SYS for a call at a given speed, and what a directory holds. */
#ifndef KIT_STARTUP_TEST_H
#define KIT_STARTUP_TEST_H

#include <stdio.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/fixtures.h"

inline std::string door_sys(unsigned speed)
{
    std::vector<std::string> l = {"COM1:", "x", "x", "x", std::to_string(speed), "x", "x", "x",
                                  "x", "DOOR CALLER", "TOWN", "1", "2", "PW", "10", "1",
                                  "01/01/26", "x", "30", "GR", "24", "x", "x", "x", "01/01/99",
                                  "1", "0", "0", "0"};
    return crlf(l);
}

/* Name and bytes of every file in dir. */
inline std::map<std::string, std::string> files_in(const std::string &dir)
{
    std::map<std::string, std::string> all;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string bytes;
        FILE *f = fopen(e.path().c_str(), "rb");
        if (f) {
            int c;
            while ((c = getc(f)) != EOF)
                bytes += (char)c;
            fclose(f);
        }
        all[e.path().filename().string()] = bytes;
    }
    return all;
}

#endif
