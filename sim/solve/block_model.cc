/*
 * Turns a parsed block into the numbered model the solver works on. Node names first get raw
 * numbers, shorts then merge these into model nodes, and parts become admittances and controlled
 * sources between model nodes. From who drives which node, the block is cut into sections and
 * these are put in solving order, or left as one system where they feed back on one another. The
 * steps share one half-built model and its name tables, so they depend on running in the order
 * Build gives them. Bad wiring ends the build with a CircuitError that names a line of the file.
 */
#include "sim/solve/block_model.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>
#include <set>

#include "sim/read/errors.h"

namespace morvane::sim {
namespace {

// Disjoint groups of the numbers 0 to n - 1. It serves twice: for raw names tied by shorts, and
// for model nodes that must be solved together.
struct UnionFind {
  std::vector<int> parent;
  explicit UnionFind(int n) : parent(static_cast<std::size_t>(n)) {
    std::iota(parent.begin(), parent.end(), 0);
  }
  // Without recursion: a chain of hundreds of thousands of shorts would
  // otherwise take as many stack frames. Every node passed points to the
  // root afterwards.
  int Find(int x) {
    int root = x;
    while (parent[root] != root) root = parent[root];
    while (parent[x] != root) {
      const int next = parent[x];
      parent[x] = root;
      x = next;
    }
    return root;
  }
  // Keeps the smaller number as the root, so ground and input stay 0 and 1.
  void Join(int a, int b) {
    a = Find(a);
    b = Find(b);
    // Roots are linked, not the two numbers passed in, so whole groups merge. With roots 5 and 2,
    // parent[5] becomes 2; equal roots mean the two are one group already.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

class ModelBuilder {
 public:
  ModelBuilder(const Block& block, const std::string& file, const Surroundings& surroundings)
      : block_(block), file_(file), surroundings_(surroundings) {}

  // Node() works only once MergeShorts has filled node_of_raw_, and CutSections needs the drivers
  // and admittances that PlaceParts leaves. The model is moved out at the end, so a builder serves
  // for one Build.
  BlockModel Build() {
    model_.name = block_.name;
    NameNodes();
    RefuseLooseNodes();
    MergeShorts();
    PlaceParts();
    CutSections();
    FindStages();
    return std::move(model_);
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw CircuitError(file_, line, "block " + block_.name + ": " + message);
  }

  // Numbers names in order of first appearance; a name seen before gets its old number back, as
  // emplace leaves an existing entry alone.
  int RawNode(const std::string& name) {
    auto [it, added] = raw_index_.emplace(name, static_cast<int>(raw_names_.size()));
    if (added) raw_names_.push_back(name);
    return it->second;
  }

  // A name no file can hold (names are words): the ideal source's own node,
  // when a source resistance stands between it and the block input.
  static constexpr const char* kSourceNode = "(source)";

  // The order of the first calls fixes the numbers kGround and kInput rely on: "0" gets 0, and the
  // next name gets 1. That is the source node if there is a source resistance, which moves the
  // block input to 2, else the block input itself.
  void NameNodes() {
    RawNode("0");
    if (surroundings_.source_ohms > 0) RawNode(kSourceNode);
    RawNode(block_.input);
    for (const Part& part : block_.parts)
      for (const std::string& node : part.nodes) RawNode(node);
    // Collected from the parts alone, because raw_index_ holds the input name whether or not a
    // part uses it.
    std::set<std::string> used;
    for (const Part& part : block_.parts) used.insert(part.nodes.begin(), part.nodes.end());
    if (!used.count(block_.input))
      Fail(block_.closing_line, "input node " + block_.input + " is not used by any part");
    if (!used.count(block_.output))
      Fail(block_.closing_line, "output node " + block_.output + " is not used by any part");
    if (block_.input == "0" || block_.output == "0")
      Fail(block_.closing_line, "the block's ports cannot be ground (node 0)");
  }

  // A node touched by a single terminal carries no current and has no
  // defined voltage: nearly always a mistyped node number.
  void RefuseLooseNodes() const {
    // Counts terminals, not parts: a part with both ends on one node enters it twice and so
    // passes. The two ports are exempt below, since a single part there is normal wiring.
    std::map<std::string, std::vector<const Part*>> touches;
    for (const Part& part : block_.parts)
      for (const std::string& node : part.nodes) touches[node].push_back(&part);
    for (const auto& [node, parts] : touches) {
      if (parts.size() != 1 || node == "0" || node == block_.input || node == block_.output)
        continue;
      const Part& part = *parts.front();
      Fail(part.line, "node " + node + " connects to nothing but the " + PartKeyword(part.kind) +
                          " at this line");
    }
  }

  void MergeShorts() {
    UnionFind groups(static_cast<int>(raw_names_.size()));
    for (const Part& part : block_.parts) {
      if (part.kind != PartKind::kShort) continue;
      // Comparing roots catches a path through several shorts as well. If raw node 5 is already
      // joined to 0, a short from 5 to 1 yields the roots 0 and 1 and is refused. It also means 1
      // stays the root of its own group, which the numbering below counts on.
      int a = groups.Find(RawNode(part.nodes[0])), b = groups.Find(RawNode(part.nodes[1]));
      if (std::min(a, b) == kGround && std::max(a, b) == kInput)
        Fail(part.line, "this short joins the input to ground");
      groups.Join(a, b);
    }
    // Model nodes are the merged groups, numbered with ground and input first.
    std::map<int, int> number;
    number[kGround] = kGround;
    number[kInput] = kInput;
    model_.node_names = {"0", surroundings_.source_ohms > 0 ? kSourceNode : block_.input};
    // A root is the smallest raw number of its group, so the walk meets it first and the group
    // takes its name. With raw nodes 0 to 4 and a short between 2 and 4, the model numbers are 0,
    // 1, 2, 3, 2 and the node count is 4.
    for (std::size_t raw = 0; raw < raw_names_.size(); ++raw) {
      int root = groups.Find(static_cast<int>(raw));
      if (!number.count(root)) {
        number[root] = static_cast<int>(model_.node_names.size());
        model_.node_names.push_back(raw_names_[raw]);
      }
      node_of_raw_.push_back(number[root]);
    }
    model_.node_count = static_cast<int>(model_.node_names.size());
    // With a source resistance this differs from kInput: the known voltage is at the source node,
    // and the block input is an unknown like other nodes.
    model_.input = Node(block_.input);
    model_.output = Node(block_.output);
  }

  int Node(const std::string& name) const {
    return node_of_raw_[static_cast<std::size_t>(raw_index_.at(name))];
  }

  // Keeps names, drivers and the count in step; the new node's number is the count before it was
  // added. Such a node has no raw name, so Node() cannot return it.
  int AddNode(const std::string& name) {
    model_.node_names.push_back(name);
    model_.driver.push_back(-1);
    return model_.node_count++;
  }

  // Allows one source per node, since the node's row in the system is that source's equation.
  // Ground and input are refused because their voltages are already fixed.
  void Drive(int node, int source, int line) {
    if (node == kGround) Fail(line, "the op-amp output is shorted to ground");
    if (node == kInput) Fail(line, "the op-amp output is shorted to the block input");
    if (model_.driver[node] >= 0)
      Fail(line, "the op-amp output is joined to the output of the op-amp at line " +
                     std::to_string(block_.parts[model_.sources[model_.driver[node]].part].line));
    model_.driver[node] = source;
  }

  void PlaceParts() {
    // Must come before the first op-amp: Drive reads this table and AddNode appends to it.
    model_.driver.assign(static_cast<std::size_t>(model_.node_count), -1);
    for (std::size_t i = 0; i < block_.parts.size(); ++i) {
      const Part& part = block_.parts[i];
      // These three lists get an entry for every part, shorts and op-amps too, so a part's index
      // in the block also works in them.
      model_.nominal.push_back(part.value);
      model_.tolerance.push_back(part.tolerance);
      model_.resistor.push_back(part.kind == PartKind::kResistor);
      int index = static_cast<int>(i);
      switch (part.kind) {
        case PartKind::kResistor:
        case PartKind::kCapacitor: {
          int a = Node(part.nodes[0]), b = Node(part.nodes[1]);
          // A part across a short carries nothing that matters.
          if (a != b)
            model_.admittances.push_back({a, b, index, part.kind == PartKind::kCapacitor, 0});
          break;
        }
        case PartKind::kOpAmp:
          PlaceOpAmp(part, index);
          break;
        case PartKind::kShort:
          break;
      }
    }
    // Zero ohms means no such resistor, which also keeps the division valid. A 50 ohm source
    // becomes a fixed 0.02 S with part -1, so it does not vary with the block's parts.
    if (surroundings_.source_ohms > 0)
      model_.admittances.push_back(
          {kInput, model_.input, -1, false, 1 / surroundings_.source_ohms, FixedPart::kSource});
    if (surroundings_.load_ohms > 0)
      model_.admittances.push_back(
          {model_.output, kGround, -1, false, 1 / surroundings_.load_ohms, FixedPart::kLoad});
  }

  // The terminals come in the order minus, output, plus.
  void PlaceOpAmp(const Part& part, int index) {
    int minus = Node(part.nodes[0]), out = Node(part.nodes[1]), plus = Node(part.nodes[2]);
    if (part.input_resistance > 0 && plus != minus)
      model_.admittances.push_back(
          {plus, minus, -1, false, 1 / part.input_resistance, FixedPart::kOpAmp});
    if (part.input_capacitance > 0) {
      std::set<int> inputs = {plus, minus};
      inputs.erase(kGround);
      for (int input : inputs)
        model_.admittances.push_back(
            {input, kGround, -1, true, part.input_capacitance, FixedPart::kOpAmp});
      model_.flat_opamps = false;
    }
    double tau = 0;
    if (part.gain_bandwidth > 0) {
      // A gain-bandwidth of 1 MHz gives a tau of about 1.59e-7 s. A tau left at 0 stands for a
      // flat gain.
      tau = 1 / (2 * std::numbers::pi * part.gain_bandwidth);
      model_.flat_opamps = false;
    }
    int driven = out;
    if (part.output_resistance > 0) {
      // The source sits behind its output resistance, at a node of its own.
      driven = AddNode(block_.name + "." + std::to_string(part.line) + ".e");
      model_.admittances.push_back(
          {driven, out, -1, false, 1 / part.output_resistance, FixedPart::kOpAmp});
    }
    int source = static_cast<int>(model_.sources.size());
    const OpAmpNoise noise{part.noise_voltage, part.noise_current, part.noise_voltage_corner,
                           part.noise_current_corner};
    model_.sources.push_back({plus, minus, driven, index, tau, noise});
    Drive(driven, source, part.line);
  }

  // Nodes whose voltage is given, not solved for. The driver table holds -1 for them as it does
  // for balance nodes, so it cannot tell them apart by itself.
  static bool Known(int node) { return node == kGround || node == kInput; }

  // Sections: nodes joined by a part between two balance nodes, or by an
  // op-amp to its own inputs. A source output is a fixed voltage to every
  // other section, so the cascade splits at every ideal op-amp output.
  void CutSections() {
    const int n = model_.node_count;
    UnionFind groups(n);
    auto balance = [&](int node) { return !Known(node) && model_.driver[node] < 0; };
    for (const Admittance& y : model_.admittances)
      if (balance(y.a) && balance(y.b)) groups.Join(y.a, y.b);
    for (const ControlledSource& s : model_.sources) {
      // Joins even where the input is another op-amp's output, so a follower wired straight to an
      // op-amp shares that op-amp's section.
      if (!Known(s.plus)) groups.Join(s.out, s.plus);
      if (!Known(s.minus)) groups.Join(s.out, s.minus);
    }
    std::map<int, int> section_of_root;
    std::vector<int> section_of(static_cast<std::size_t>(n), -1);
    std::vector<Section> sections;
    // Starts past ground and input, which keep section -1. Sections are numbered by their lowest
    // node, and their nodes come out in rising order.
    for (int node = 2; node < n; ++node) {
      int root = groups.Find(node);
      auto [it, added] = section_of_root.emplace(root, static_cast<int>(sections.size()));
      if (added) sections.emplace_back();
      sections[it->second].nodes.push_back(node);
      section_of[node] = it->second;
    }
    // A part belongs to the section whose balance equations it enters.
    auto own = [&](int node) { return balance(node) ? section_of[node] : -1; };
    for (std::size_t i = 0; i < model_.admittances.size(); ++i) {
      const Admittance& y = model_.admittances[i];
      // Two balance ends were joined above and lie in one section, so the set counts the part, and
      // its capacitor, once. A part between known or driven nodes, such as a load on an ideal
      // op-amp output, enters no section.
      std::set<int> into = {own(y.a), own(y.b)};
      into.erase(-1);
      for (int s : into) {
        sections[s].admittances.push_back(static_cast<int>(i));
        if (y.capacitor) ++sections[s].capacitors;
      }
    }
    for (std::size_t i = 0; i < model_.sources.size(); ++i) {
      Section& section = sections[section_of[model_.sources[i].out]];
      section.sources.push_back(static_cast<int>(i));
      // The op-amp's pole raises the order of its section by one.
      if (model_.sources[i].tau > 0) ++section.capacitors;
    }
    // Built before the ordering, which falls back on it.
    model_.whole = WholeSection();
    model_.sections = OrderSections(sections, section_of);
    model_.separable = model_.sections.size() > 1;
  }

  // Takes parts by the same rule as the sections: one end must be a balance node. The sections'
  // capacitor counts therefore add up to this one.
  Section WholeSection() const {
    Section whole;
    for (int node = 2; node < model_.node_count; ++node) whole.nodes.push_back(node);
    for (std::size_t i = 0; i < model_.admittances.size(); ++i) {
      const Admittance& y = model_.admittances[i];
      bool enters =
          (!Known(y.a) && model_.driver[y.a] < 0) || (!Known(y.b) && model_.driver[y.b] < 0);
      if (!enters) continue;
      whole.admittances.push_back(static_cast<int>(i));
      if (y.capacitor) ++whole.capacitors;
    }
    for (std::size_t i = 0; i < model_.sources.size(); ++i) {
      whole.sources.push_back(static_cast<int>(i));
      if (model_.sources[i].tau > 0) ++whole.capacitors;
    }
    return whole;
  }

  // Orders the sections so each one's inputs are solved before it; a
  // feedback path between sections leaves the whole block as one system.
  std::vector<Section> OrderSections(const std::vector<Section>& sections,
                                     const std::vector<int>& section_of) const {
    const std::size_t count = sections.size();
    std::vector<std::set<int>> needs(count);
    for (std::size_t s = 0; s < count; ++s) {
      auto need = [&](int node) {
        if (!Known(node) && section_of[node] != static_cast<int>(s))
          needs[s].insert(section_of[node]);
      };
      for (int i : sections[s].admittances)
        need(model_.admittances[i].a), need(model_.admittances[i].b);
      for (int i : sections[s].sources) need(model_.sources[i].plus), need(model_.sources[i].minus);
    }
    std::vector<Section> ordered;
    std::vector<bool> done(count, false);
    // Passes repeat until all sections are placed. If section 0 needs section 1, the first pass
    // places 1 and the second places 0.
    while (ordered.size() < count) {
      bool progress = false;
      for (std::size_t s = 0; s < count; ++s) {
        if (done[s]) continue;
        bool ready =
            std::all_of(needs[s].begin(), needs[s].end(), [&](int other) { return done[other]; });
        if (!ready) continue;
        done[s] = true;
        ordered.push_back(sections[s]);
        progress = true;
      }
      // A pass that places nothing means the remaining sections wait on one another. Those already
      // ordered are dropped too, as the whole block covers them.
      if (!progress) return {model_.whole};
    }
    return ordered;
  }

  // A stage's input is the one node it shares with what comes before it
  // (the block input for the first); its output is its op-amp's output.
  void FindStages() {
    // A copy, because the first mark is moved to part 0 and a block without marks gets one stage
    // covering it all.
    std::vector<StageMark> marks = block_.stages;
    if (marks.empty()) marks.push_back({"Stage 1", block_.line, 0});
    marks.front().first_part = 0;  // parts before the first mark belong to it
    std::set<int> before = {model_.input};
    for (std::size_t k = 0; k < marks.size(); ++k) {
      // Half-open ranges: marks at parts 0 and 4 of a block of 9 give [0, 4) and [4, 9).
      std::size_t end = k + 1 < marks.size() ? marks[k + 1].first_part : block_.parts.size();
      StageSpan span{marks[k].title, marks[k].line, -1, -1, marks[k].first_part, end, ""};
      std::set<int> mine;
      int amp_out = -1;
      for (std::size_t i = marks[k].first_part; i < end; ++i) {
        const Part& part = block_.parts[i];
        // Ground is left out, since stages commonly share it and it would spoil the test for one
        // shared node.
        for (const std::string& node : part.nodes)
          if (Node(node) != kGround) mine.insert(Node(node));
        // The last op-amp of the stage sets its output, taken at the terminal and not at the node
        // behind an output resistance.
        if (part.kind == PartKind::kOpAmp) amp_out = Node(part.nodes[1]);
      }
      std::vector<int> shared;
      std::set_intersection(mine.begin(), mine.end(), before.begin(), before.end(),
                            std::back_inserter(shared));
      if (amp_out < 0)
        span.note = "the stage has no op-amp";
      else if (shared.size() != 1)
        span.note = "the stage does not meet the previous one at exactly one node";
      else
        span.input = shared.front(), span.output = amp_out;
      if (span.output == span.input)
        span.input = span.output = -1, span.note = "the stage's input is its output";
      // Added only after the comparison, or the stage would share all its nodes with itself. If
      // the nodes so far are 1, 2, 3 and this stage touches 3, 4, 5, its input is 3.
      before.insert(mine.begin(), mine.end());
      model_.stages.push_back(span);
    }
  }

  // References to the caller's objects, which must outlive the builder.
  const Block& block_;
  const std::string& file_;
  const Surroundings& surroundings_;
  BlockModel model_;
  std::map<std::string, int> raw_index_;
  std::vector<std::string> raw_names_;
  std::vector<int> node_of_raw_;
};

}  // namespace

// The builder lives for this call alone, and the model holds its own copies of names and values,
// so it does not refer back to the block.
BlockModel BuildBlockModel(const Block& block, const std::string& file_name,
                           const Surroundings& surroundings) {
  return ModelBuilder(block, file_name, surroundings).Build();
}

}  // namespace morvane::sim
