#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// An analysis result handed from the message or analysis thread to the audio
// thread: an immutable object that a writer swaps in whole. A reader holds the
// object it took for as long as its Reader lives; a writer frees the object it
// replaced only once no reader is left, so nothing is ever changed or released
// under the audio thread. Readers never wait, lock or allocate; a writer waits
// until no reader is left, which the audio thread (one reader per block, held
// for part of the block) allows between blocks.
template <typename Result>
class PublishedSnapshot
{
public:
    PublishedSnapshot() = default;
    ~PublishedSnapshot() { delete current.load(); }

    class Reader
    {
    public:
        explicit Reader (const PublishedSnapshot& owner) noexcept : readers (owner.readers)
        {
            // Counting in before the load: a writer that saw no reader after its
            // swap knows every later load finds the new object.
            readers.fetch_add (1);
            result = owner.current.load();
        }

        ~Reader() { readers.fetch_sub (1); }

        const Result* get() const noexcept { return result; }
        const Result* operator->() const noexcept { return result; }
        explicit operator bool() const noexcept { return result != nullptr; }

    private:
        std::atomic<int>& readers;
        const Result* result = nullptr;

        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;
    };

    // Swaps in the next result (nullptr for none) and frees the previous one
    // once the readers that might hold it are gone. Never call with a Reader of
    // this snapshot alive on the same thread.
    void publish (std::unique_ptr<const Result> next)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        const auto* previous = current.exchange (next.release());
        while (readers.load() != 0)
            std::this_thread::yield();
        delete previous;
    }

    void withdraw() { publish (nullptr); }

private:
    std::atomic<const Result*> current { nullptr };
    mutable std::atomic<int> readers { 0 };
    std::mutex writerLock;

    PublishedSnapshot (const PublishedSnapshot&) = delete;
    PublishedSnapshot& operator= (const PublishedSnapshot&) = delete;
};
