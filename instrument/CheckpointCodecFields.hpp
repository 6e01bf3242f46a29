#pragma once

#include "instrument/VantorelCheckpoint.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// The field tables that the codec's writer and reader share; not for use outside the codec.
namespace vantorel::CheckpointCodec::detail {

// Keeps at most N entries of an array while reading: every array marked so is valid only with fewer
// entries, so validation refuses the record whatever the rest holds, and a file of millions of small
// numbers cannot grow into a vector many times its size. Later entries are still read and type-checked.
template <std::size_t N> struct Keep {};

// The fields of each record, in the record's order, as visit(key, member[, Keep<N>]).
template <typename T> struct Fields;

#define FIELD(name) visit(#name, record.name)
#define KEPT(name, limit) visit(#name, record.name, Keep<limit>{})

template <> struct Fields<VantorelPatch> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(prismAmber);
    FIELD(prismCyan);
    FIELD(relayOut);
    FIELD(mirrorOut);
  }
};

template <> struct Fields<VantorelSimulation::ServoState> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(trim);
    FIELD(received);
    FIELD(imbalance);
  }
};

template <> struct Fields<VantorelPacket> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(id);
    FIELD(isAmber);
    FIELD(wavelength);
    FIELD(energy);
    FIELD(from);
    FIELD(to);
    FIELD(currentPosition);
    FIELD(previousPosition);
    FIELD(age);
    FIELD(duration);
    FIELD(passes);
    FIELD(servoSampleNM);
  }
};

template <> struct Fields<VantorelSimulation> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(tuning);
    FIELD(feedback);
    FIELD(topology);
    FIELD(seed);
    FIELD(powerOn);
    FIELD(patch);
    FIELD(servo);
    FIELD(particles);
    FIELD(tick);
    FIELD(emitted);
    FIELD(dissipated);
    FIELD(inFlight);
    FIELD(correct);
    FIELD(amberStored);
    FIELD(cyanStored);
    FIELD(loopPasses);
    FIELD(stationVisits);
    FIELD(lastEvents);
    FIELD(queued);
    FIELD(serial);
  }
};

// Longest valid lengths: a route has at most 10 stations, a workpiece keeps at most 64 marks.
constexpr std::size_t routeKept = 11;
constexpr std::size_t marksKept = 65;

template <> struct Fields<MaterialOperation> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(station);
    FIELD(tick);
    FIELD(output);
    FIELD(fraction);
    FIELD(bypassed);
  }
};

template <> struct Fields<MaterialPass> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(productID);
    FIELD(finishedAt);
    KEPT(itinerary, routeKept);
    FIELD(history);
    FIELD(formed);
    FIELD(turns);
    FIELD(code);
    FIELD(magnetization);
    FIELD(orientation);
    FIELD(markCount);
  }
};

template <> struct Fields<MaterialPiece> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(id);
    FIELD(kind);
    KEPT(itinerary, routeKept);
    FIELD(routeIndex);
    FIELD(arrivedAt);
    FIELD(delayTicks);
    FIELD(reworkCount);
    FIELD(priorPasses);
    FIELD(from);
    FIELD(to);
    FIELD(phase);
    FIELD(position);
    FIELD(process);
    FIELD(exposure);
    FIELD(initialProperty);
    FIELD(contactExposure);
    FIELD(preload);
    FIELD(orientation);
    FIELD(formed);
    FIELD(turns);
    KEPT(marks, marksKept);
    FIELD(markCount);
    FIELD(code);
    FIELD(magnetization);
    FIELD(history);
  }
};

template <> struct Fields<MaterialProduct> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(id);
    FIELD(components);
    FIELD(quality);
    FIELD(code);
    FIELD(flux);
    FIELD(finishedAt);
  }
};

template <> struct Fields<MaterialLab> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(tick);
    FIELD(positions);
    FIELD(drive);
    FIELD(trim);
    FIELD(links);
    FIELD(bypass);
    FIELD(opticalInput);
    KEPT(routes, routeKept);
    FIELD(autoFeed);
    FIELD(stock);
    FIELD(received);
    FIELD(scrap);
    FIELD(pieces);
    FIELD(products);
    FIELD(installed);
    FIELD(assembledCount);
    FIELD(disassembledCount);
    FIELD(stationVisits);
    FIELD(channels);
    FIELD(shafts);
    FIELD(motion);
    FIELD(load);
    FIELD(nextID);
    FIELD(feedCursor);
    FIELD(assemblyProgress);
  }
};

template <> struct Fields<VantorelCheckpoint> {
  template <typename R, typename V> static void each(R& record, V&& visit) {
    FIELD(format);
    FIELD(machine);
    FIELD(speed);
    FIELD(running);
    FIELD(trails);
    FIELD(selected);
    FIELD(material);
    FIELD(materialWorkspace);
    FIELD(materialStation);
    FIELD(returnFeed);
    FIELD(inspectedProductID);
  }
};

#undef FIELD
#undef KEPT

template <typename T>
concept Record = requires(T& record) {
  Fields<T>::each(record, [](std::string_view, auto&, auto...) {});
};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace vantorel::CheckpointCodec::detail
