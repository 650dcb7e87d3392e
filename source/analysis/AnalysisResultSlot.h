#pragma once

#include "analysis/AnalysisCapture.h"
#include "analysis/AnalysisStatus.h"
#include "analysis/PublishedSnapshot.h"
#include "analysis/RegionPositions.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The published result of a region analysis (breath, room) and the steps that
// change it: a prepare, a run, a restore, a clear. A result is a Map with
// sampleRate, awaitsRate and regions, published whole and never changed in
// place; the state leaves ready before a result is replaced or dropped and
// becomes ready only once the new one is complete. Every step except reading
// holds the status's result lock, so a save, a restore and a run never cross.
template <typename Map>
class AnalysisResultSlot
{
public:
    using Reader = typename PublishedSnapshot<Map>::Reader;

    explicit AnalysisResultSlot (AnalysisStatus& statusToDrive) noexcept : status (statusToDrive) {}

    Reader read() const noexcept { return Reader (snapshot); }

    // Prepare at newRate: sizes the capture and, unless an analysis runs,
    // empties it. A ready result at the same rate (within 0.1 Hz) stays, one
    // restored before any rate was known moves to the new rate, anything else
    // is dropped.
    void prepare (AnalysisCapture& capture, double newRate, int numChannels)
    {
        capture.setFormat (newRate, numChannels);

        const std::lock_guard<std::mutex> lock (status.resultLock);
        if (status.state.load() == AnalysisStatus::running)
            return;

        capture.reserveAndEmpty();

        std::unique_ptr<const Map> moved;
        {
            const auto current = read();
            if (status.state.load() == AnalysisStatus::ready && current)
            {
                if (! current->awaitsRate && std::abs (current->sampleRate - newRate) < 0.1)
                    return;

                if (current->awaitsRate && newRate > 0.0)
                    moved = movedToRate (*current.get(), newRate);
            }
        }

        if (moved != nullptr)
            commit (std::move (moved));
        else
            dropLocked();
    }

    // Claims the record for a run (refused while one runs) and drops the result.
    bool beginRun()
    {
        const std::lock_guard<std::mutex> lock (status.resultLock);
        if (status.state.load() == AnalysisStatus::running)
            return false;

        status.state.store (AnalysisStatus::running);
        status.progress.store (0.0f);
        status.found.store (0);
        snapshot.withdraw();
        return true;
    }

    // The end of a run, or a restore (refused while a run goes on).
    void publish (std::unique_ptr<const Map> next)
    {
        const std::lock_guard<std::mutex> lock (status.resultLock);
        commit (std::move (next));
    }

    // The end of a run: a new map of regions positioned at rate.
    template <typename Region>
    void publishRegions (std::vector<Region> regions, double rate)
    {
        auto next = std::make_unique<Map>();
        next->sampleRate = rate;
        next->regions = std::move (regions);
        publish (std::move (next));
    }

    // A saved state's regions (a payload with sampleRate and regions, read for
    // currentSampleRate by readPayload); refused while a run goes on and for a
    // payload that failed its checks (readPayload gives none). A current rate
    // that is not positive leaves the map at its stored rate until a prepare.
    template <typename ReadPayload>
    bool restoreRegions (AnalysisCapture& capture, double currentSampleRate, ReadPayload&& readPayload)
    {
        if (status.state.load() == AnalysisStatus::running)
            return false;

        auto payload = readPayload();
        if (! payload.has_value())
            return false;

        auto next = std::make_unique<Map>();
        next->sampleRate = payload->sampleRate;
        next->awaitsRate = ! (currentSampleRate > 0.0);
        next->regions = std::move (payload->regions);
        return restore (std::move (next), capture);
    }

    bool restore (std::unique_ptr<const Map> next, AnalysisCapture& capture)
    {
        const std::lock_guard<std::mutex> lock (status.resultLock);
        if (status.state.load() == AnalysisStatus::running)
            return false;

        capture.captureRate = next->sampleRate;
        commit (std::move (next));
        return true;
    }

    // Calls write with the ready result; false when none is ready.
    template <typename Write>
    bool writeWhileReady (Write&& write)
    {
        const std::lock_guard<std::mutex> lock (status.resultLock);
        const auto current = read();
        if (status.state.load() != AnalysisStatus::ready || ! current)
            return false;

        write (*current.get());
        return true;
    }

    // Drops the result. A running analysis is left alone.
    void clear()
    {
        const std::lock_guard<std::mutex> lock (status.resultLock);
        if (status.state.load() != AnalysisStatus::running)
            dropLocked();
    }

private:
    AnalysisStatus& status;
    PublishedSnapshot<Map> snapshot;

    static std::unique_ptr<const Map> movedToRate (const Map& map, double newRate)
    {
        auto moved = std::make_unique<Map> (map);
        const auto factor = newRate / map.sampleRate;
        for (auto& region : moved->regions)
            if (! scaleRegionPositions (region, factor))
                return nullptr;

        moved->sampleRate = newRate;
        moved->awaitsRate = false;
        return moved;
    }

    void commit (std::unique_ptr<const Map> next)
    {
        const auto count = (int32_t) next->regions.size();
        status.state.store (AnalysisStatus::idle);
        status.found.store (0);
        snapshot.publish (std::move (next));
        status.found.store (count);
        status.progress.store (1.0f);
        status.state.store (AnalysisStatus::ready, std::memory_order_release);
    }

    void dropLocked()
    {
        status.state.store (AnalysisStatus::idle);
        snapshot.withdraw();
        status.found.store (0);
        status.progress.store (0.0f);
    }

    AnalysisResultSlot (const AnalysisResultSlot&) = delete;
    AnalysisResultSlot& operator= (const AnalysisResultSlot&) = delete;
};
