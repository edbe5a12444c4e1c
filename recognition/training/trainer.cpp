// On-line back-propagation with a learning rate of 0.5. One step trains one random eligible shape:
// forward pass, then every output node's bias and weights, each followed by the deltas it passes
// to the hidden nodes. The hidden nodes' changes within one step are summed and applied once: they
// feed nothing else in that step (the hidden activations are not recomputed), so the result is the
// node-by-node rule up to rounding, at a fraction of the cost.
#include "recognition/training/trainer.h"

#include "platform/system/clock.h"
#include "recognition/nets/state.h"
#include "services/services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 0.5;

// The nodes in use, copied at good checks so that a diverging run can be undone.
struct NetSnapshot {
    // Nodes count from 1, so the copies include the unused element 0 and keep the net's own
    // indices.
    std::vector<NetNode> hidden;
    std::vector<NetNode> output;
    void Take(const NeuralNet& net) {
        hidden.assign(net.Hidden.begin(), net.Hidden.begin() + 1 + net.NumHidden);
        output.assign(net.Output.begin(), net.Output.begin() + 1 + net.NumOutput);
    }
    // Puts back as many nodes as were taken, so the net's node counts must not change between Take
    // and Restore.
    void Restore(NeuralNet& net) const {
        std::copy(hidden.begin(), hidden.end(), net.Hidden.begin());
        std::copy(output.begin(), output.end(), net.Output.begin());
    }
};

int ClampedCount(int value, int limit) {
    return std::clamp(value, 0, limit);
}

} // namespace

// The time is cut to whole seconds: 3725000 ms gives 01:02:05.
std::string FormatTrainingReport(int percentage, uint32_t elapsedMs) {
    const unsigned s = elapsedMs / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%3d%% correct in %02u:%02u:%02u", percentage, s / 3600,
                  (s - 3600 * (s / 3600)) / 60, s % 60);
    return text;
}

// Trains net in place and resets the counters of each shape in use. Every tenth step is a check
// that renews the percentage, feeds the stop rule and calls back to the caller, all before that
// step trains. The run ends by the step limit, a cancel, the stop rule or divergence, and
// result.End tells which.
TrainingResult TrainNeuralNet(NeuralNet& net, TrainingSetRecords& set, const TrainingOptions& options) {
    TrainingResult result;
    const int count = std::clamp(set.Count, 0, iNumEntries);
    const int numInput = ClampedCount(net.NumInput, MaxNetInputs);
    const int numHidden = ClampedCount(net.NumHidden, MaxNetHidden);
    const int numOutput = ClampedCount(net.NumOutput, MaxNetOutputs);

    // TargetNode ties a shape to the output node for its character. It stays 0 when the net has no
    // such node, and the choice of shapes below passes over these.
    int eligible = 0;
    for (int i = 1; i <= count; ++i) {
        TrainingShape& shape = set.Shapes[i];
        shape.Tries = 0;
        shape.Correct = 0;
        shape.TargetNode = 0;
        for (int k = 1; k <= numOutput; ++k)
            if (net.OutputChars[k] == shape.Char) {
                shape.TargetNode = k;
                ++eligible;
                break;
            }
    }
    // Without an eligible shape the random choice below would never end, so the run must stop
    // here.
    if (count == 0 || eligible == 0 || !IsNetConsistent(net)) {
        ShowMessage2("Training Set does not contain any shapes", "contained in the Training Net",
                     "Net Performance Data");
        return result;
    }

    const uint64_t start = platform::system::GetTickCount64();
    SeedNetRandom(options.Seed >= 0 ? static_cast<uint32_t>(options.Seed) : NetRandomSeedFromClock());
    // Results of the latest 99 steps, 1 for a right answer; their sum serves as the percentage.
    std::array<int, 100> hits{};
    int limit = options.StepLimit;
    int streak = 0;
    int percentage = 0;
    result.End = TrainingEnd::StepLimit;
    NetSnapshot good;
    good.Take(net);
    std::array<int, MaxNetInputs> ones{};
    std::array<double, MaxNetHidden + 1> hiddenDelta{};

    int step = 1;
    for (; step <= limit; ++step) {
        if (PollEscapeKey() == 1) {
            // Lowering the limit instead of leaving the loop lets the step finish its forward and
            // backward pass, so the net is not left half updated.
            limit = step; // this step still completes
            result.End = TrainingEnd::Cancelled;
        }
        if (step % 10 == 0) {
            percentage = 0;
            for (int h : hits) percentage += h;
            const bool shown = !options.WindowShown || options.WindowShown();
            if (options.ShowFigures && shown) ShowStatusCounter(FormatMessage("%3d%% - %d", percentage, step));
            // The sum cannot exceed 99, since every hundredth step records nothing. The second
            // test lets a target of 99 or more be met.
            if (percentage > options.TargetPercent || percentage == 99) {
                // The rule needs 51 good checks in a row, which spans 500 steps; one check below
                // the target starts the count again.
                if (++streak > 50) {
                    const TrainingShape& last = set.Shapes[count];
                    // The last shape of the set must itself be right in more than 90% of its
                    // tries. The lower bound of 1 avoids a division by zero: an untried shape
                    // gives 0 and training goes on.
                    if (static_cast<double>(last.Correct) / std::max(last.Tries, 1) > 0.9) {
                        result.End = TrainingEnd::StopRule;
                        break;
                    }
                }
            } else {
                streak = 0;
            }
            if (step % 100 == 0 && shown && options.OnGraph) options.OnGraph(step, percentage);
            // The copy is renewed every 1000 steps, so a divergence loses the training done since
            // then.
            if (step % 1000 == 0) good.Take(net);
            if (options.OnCheck && !options.OnCheck(step, percentage)) {
                limit = step;
                result.End = TrainingEnd::Cancelled;
            }
        }

        int index = 0;
        do {
            // Maps the random number to 1 .. count: with 20 shapes, 0.5 gives shape 11. The min
            // keeps the index inside the set should the product reach count.
            index = std::min(static_cast<int>(RandomUnit() * count) + 1, count);
        } while (set.Shapes[index].TargetNode == 0);
        TrainingShape& shape = set.Shapes[index];
        shape.Tries += 1;

        int ones_count = 0;
        for (int i = 1; i <= numInput; ++i) {
            net.Input[i] = shape.Cells[i];
            // Listing the set cells lets both the forward pass and the weight update visit these
            // alone. A set cell counts as input 1, so the weighted sum is simply the sum of their
            // weights.
            if (shape.Cells[i]) ones[ones_count++] = i;
        }
        // Forward pass over the cells that are set (the others add nothing).
        for (int j = 1; j <= numHidden; ++j) {
            NetNode& node = net.Hidden[j];
            double s = 0.0;
            for (int n = 0; n < ones_count; ++n) s += node.Weights[ones[n]];
            node.Activation = NodeActivation(s, node.Bias);
            hiddenDelta[j] = 0.0;
        }
        // The test covers all outputs before any weight is changed in this step, so bad numbers
        // are not spread further by the backward pass.
        bool finite = true;
        for (int k = 1; k <= numOutput; ++k) {
            NetNode& node = net.Output[k];
            double s = 0.0;
            for (int j = 1; j <= numHidden; ++j) s += node.Weights[j] * net.Hidden[j].Activation;
            node.Activation = NodeActivation(s, node.Bias);
            finite = finite && std::isfinite(node.Activation);
        }
        if (!finite) {
            good.Restore(net);
            result.End = TrainingEnd::Diverged;
            break;
        }

        // Score with the activations of the forward pass.
        int winner = 0;
        // The winner must be above 0 and the lower node wins a tie. With no such activation winner
        // stays 0, which matches no target node and counts as a miss.
        double best = 0.0;
        for (int k = 1; k <= numOutput; ++k)
            if (net.Output[k].Activation > best) {
                best = net.Output[k].Activation;
                winner = k;
            }
        const int hit = winner == shape.TargetNode ? 1 : 0;
        shape.Correct += hit;

        for (int i = 1; i <= numOutput; ++i) {
            NetNode& node = net.Output[i];
            const double a = node.Activation;
            const double t = i == shape.TargetNode ? 1.0 : 0.0;
            // The error times the slope of the sigmoid. A target node at 0.8 gives 0.2 * 0.2 * 0.8
            // = 0.032, so its bias falls by 0.016 and its weights rise by 0.016 times the hidden
            // activation.
            const double delta = (t - a) * (1.0 - a) * a;
            node.Bias -= kRate * delta;
            for (int j = 1; j <= numHidden; ++j) {
                const double h = net.Hidden[j].Activation;
                node.Weights[j] += kRate * delta * h;
                // This uses the weight as just changed by the line above; swapping the two lines
                // would alter the training result.
                hiddenDelta[j] += (1.0 - h) * delta * node.Weights[j] * h;
            }
        }
        for (int j = 1; j <= numHidden; ++j) {
            NetNode& node = net.Hidden[j];
            const double d = kRate * hiddenDelta[j];
            node.Bias -= d;
            // Weights of unset cells stay as they are, since an input of 0 contributes no change.
            for (int n = 0; n < ones_count; ++n) node.Weights[ones[n]] += d;
        }

        // The slots are used in a ring: step 1 and step 101 both write slot 0, and step 99 writes
        // slot 98.
        if (const int r = step % 100; r > 0) hits[r - 1] = hit;
        result.Steps += 1;
    }
    // The figure dates from the latest check, not the last step; a run shorter than ten steps
    // reports 0.
    result.Percentage = percentage;
    result.ElapsedMs = static_cast<uint32_t>(platform::system::GetTickCount64() - start);
    if (options.ShowFigures) ShowStatusCounter("");
    if (result.End == TrainingEnd::Diverged) {
        ShowMessage2("Training stopped: the net no longer gives numbers.",
                     "The net is back as it was at the last good check.", "Net Performance Data");
    } else if (options.ShowReport) {
        ShowMessage(FormatTrainingReport(percentage, result.ElapsedMs), "Net Performance Data");
    }
    return result;
}

// Fills chars from index 1 in ascending code order and leaves chars[0] alone, so the caller must
// provide MaxNetOutputs + 1 bytes. Code 0 and "?" get no output node, and characters beyond the
// node limit are dropped.
int TrainingSetCharacters(const TrainingSetRecords& set, uint8_t* chars) {
    std::array<bool, 256> marked{};
    for (int i = 1; i <= std::clamp(set.Count, 0, iNumEntries); ++i) marked[set.Shapes[i].Char] = true;
    marked[0] = false;
    marked['?'] = false;
    int taken = 0;
    for (int c = 1; c <= 255 && taken < MaxNetOutputs; ++c)
        if (marked[c]) chars[++taken] = static_cast<uint8_t>(c);
    return taken;
}

// Unlike TrainingSetCharacters, this count is not cut at MaxNetOutputs, so comparing the two shows
// whether characters were left out.
int DistinctTrainingCharacters(const TrainingSetRecords& set) {
    std::array<bool, 256> marked{};
    for (int i = 1; i <= std::clamp(set.Count, 0, iNumEntries); ++i) marked[set.Shapes[size_t(i)].Char] = true;
    marked[0] = false;
    marked['?'] = false;
    int distinct = 0;
    for (bool m : marked) distinct += m ? 1 : 0;
    return distinct;
}

// Gives the net one output node per trainable character, up to the limit. It returns false with
// the net untouched when the set is empty or holds nothing but "?" and code 0.
bool InitialiseNetFromTrainingSet(NeuralNet& net, const TrainingSetRecords& set, int64_t seed) {
    if (set.Count <= 0) return false;
    std::array<bool, 256> marked{};
    for (int i = 1; i <= std::min(set.Count, iNumEntries); ++i) marked[set.Shapes[i].Char] = true;
    marked[0] = false;
    marked['?'] = false;
    int distinct = 0;
    for (bool m : marked) distinct += m ? 1 : 0;
    std::array<uint8_t, MaxNetOutputs + 1> chars{};
    const int outputs = TrainingSetCharacters(set, chars.data());
    if (outputs == 0) return false;
    net.OutputChars = chars;
    // The hidden layer follows the full number of distinct characters, before the output limit is
    // applied, with at least 8 nodes: 3 characters give 8, and 30 give 30 if MaxNetHidden allows
    // it.
    const int hidden = std::clamp(distinct, 8, MaxNetHidden);
    const uint32_t s = seed >= 0 ? static_cast<uint32_t>(seed) : NetRandomSeedFromClock();
    CreateNeuralNetSeeded(net, 192, hidden, outputs, s);
    return true;
}
