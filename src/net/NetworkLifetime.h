#pragma once

namespace plastinka::inline net {

// The end of the network transport. Transfers finish on the network thread
// and their callbacks travel through the decoding queues to the main queue:
// all of that must stop before the main queue, or anything a callback uses,
// is destroyed.
//
// stopNetworking() stops it for the rest of the process, in order: from that
// moment no completion, callback or notification of any operation runs; the
// network thread cancels every transfer in flight, runs what that sets off
// (queues moving on finish their operations at once) and ends; the decoding
// queues drop what waits and end. Operations started afterwards finish at
// once without loading or calling back. Call it on the main thread while the
// main queue still exists; calling it again does nothing.
void stopNetworking();
bool networkingStopped();

// Calls stopNetworking() when it goes out of scope. Declare it in main()
// after the application object and the main queue and before the clients,
// so that it runs first on the way out:
//
//   QApplication application(argc, argv);
//   QtMainQueue mainQueue;
//   NetworkLifetime network;
//   ...
//   return application.exec();
class NetworkLifetime {
  public:
    NetworkLifetime() = default;
    ~NetworkLifetime();
    NetworkLifetime(const NetworkLifetime&) = delete;
    NetworkLifetime& operator=(const NetworkLifetime&) = delete;
};

namespace detail {
// Makes sure the transport is stopped at exit() at the latest (for programs
// without a NetworkLifetime), before the network thread itself is destroyed.
// Called when the first operation starts.
void stopNetworkingAtExit();
}  // namespace detail

}  // namespace plastinka::net
