#pragma once
// The journal's disk operations, counted: the process ends abruptly (status 9) just
// before the stop-at'th change, optionally after writing half of that write, as a crash
// or power cut would. STOP-AT 0 never stops. Other changes a helper makes (compaction's
// steps) are counted with change().
#include "jet/Journal.h"

#include <cstdlib>

class StoppingJournalIo : public jet::JournalIo {
public:
    StoppingJournalIo(int stopAt, bool torn) : stopAt_(stopAt), torn_(torn) {}

    bool writeAt(jet::File& file, uint64_t offset, std::span<const uint8_t> bytes) override
    {
        if (++count_ == stopAt_ && torn_ && bytes.size() > 1)
            JournalIo::writeAt(file, offset, bytes.first(bytes.size() / 2));
        stopIfDue();
        return JournalIo::writeAt(file, offset, bytes);
    }
    bool sync(jet::File& file) override { change(); return JournalIo::sync(file); }
    bool truncate(jet::File& file, uint64_t length) override { change(); return JournalIo::truncate(file, length); }
    bool remove(const std::filesystem::path& path) override { change(); return JournalIo::remove(path); }
    bool syncDirectoryOf(const std::filesystem::path& path) override
    {
        change();
        return JournalIo::syncDirectoryOf(path);
    }

    // Counts one change about to be made, and stops before it when it is the one.
    void change()
    {
        ++count_;
        stopIfDue();
    }

private:
    void stopIfDue()
    {
        if (count_ == stopAt_)
            std::_Exit(9);
    }

    int stopAt_;
    bool torn_;
    int count_ = 0;
};
