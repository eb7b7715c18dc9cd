#include "output_transaction.h"

#include <utility>

#include "cleanup.h"

OutputTransaction::OutputTransaction(std::vector<OutputTarget> targets)
    : targets_(std::move(targets))
    , sealed_(targets_.size(), false)
{
}

OutputTransaction::~OutputTransaction() = default;

bool OutputTransaction::Fail(std::size_t i, const Error& error)
{
    failed_ = i;
    error_ = error;
    overlapped_.reset();
    files_.clear();  // every output not in place is abandoned
    return false;
}

bool OutputTransaction::Open()
{
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        files_.push_back(std::make_unique<OutputFile>());
        if (!files_.back()->Open(targets_[i]))
            return Fail(i, files_.back()->error());
    }
    return true;
}

bool OutputTransaction::PlaceSealed(std::size_t upTo)
{
    const CleanupSignalsHeld held;
    // Another run placing the same outputs waits until these are all in
    // place, so that two runs at once leave one run's outputs, not a mix:
    // the first output's folder is locked while they are placed.
    std::unique_ptr<OutputFile::PlacingLock> lock;
    if (upTo - placed_ > 1)
        lock = files_[placed_]->LockForPlacing();
    for (; placed_ < upTo; ++placed_) {
        if (sealed_[placed_] && !files_[placed_]->Place())
            return Fail(placed_, files_[placed_]->error());
    }
    return true;
}

ByteSink* OutputTransaction::Begin(std::size_t i)
{
    if (i >= files_.size())
        return nullptr;
    if (targets_[i].standardOutput && !PlaceSealed(i))
        return nullptr;
    overlapped_.reset();
    if (!OverlappedSink::Available())
        return files_[i].get();
    overlapped_ = std::make_unique<OverlappedSink>(*files_[i]);
    return overlapped_.get();
}

bool OutputTransaction::End(std::size_t i, const Error& own)
{
    if (i >= files_.size())
        return false;
    OutputFile& file = *files_[i];
    if (overlapped_) {
        overlapped_->Finish();  // the file's error says why, if it failed
        overlapped_.reset();
    }
    if (own)
        return Fail(i, own);
    if (file.error() || !file.Seal())
        return Fail(i, file.error());
    sealed_[i] = true;
    return true;
}

bool OutputTransaction::Commit()
{
    return PlaceSealed(files_.size());
}
