// The connections `norvane serve` keeps, so that a scrape gets through whatever another client
// does. Each connection is silent (connected, no whole request head yet), busy (a request being
// answered) or idle (kept open between requests). Two bounds hold:
// - at most `maxSilent` silent connections: clients that connect and say nothing cannot fill the
//   server, while a scraper sends its request at once;
// - at most `maxConnections` connections: a new one makes room by closing an idle one, first one
//   that has never asked for /metrics, then one of the client (remote address) that holds the
//   most connections, then the one idle longest. Closing an idle keep-alive connection is what
//   HTTP allows a server at any time; its client reconnects for its next request. Without this a
//   few hundred busy keep-alive clients, never idle long enough for the keep-alive time, would
//   hold every place and a scraper's new connection would be dropped.
// Only when every connection is in the middle of a request (each bounded by the request time)
// is the new one refused.
'use strict';

// Of `connections` ({ address, state, scraper, since }), the one to close to make room among
// those in `state`, or undefined when none is in it. `since` orders them: connected or last
// answered earlier is smaller.
function connectionToClose(connections, state) {
  const held = new Map();
  for (const c of connections) held.set(c.address, (held.get(c.address) || 0) + 1);
  const rank = (c) => [c.scraper ? 1 : 0, -held.get(c.address), c.since];
  let chosen;
  for (const c of connections) {
    if (c.state !== state) continue;
    if (!chosen) {
      chosen = c;
      continue;
    }
    const [a, b] = [rank(c), rank(chosen)];
    const i = a.findIndex((value, k) => value !== b[k]);
    if (i >= 0 && a[i] < b[i]) chosen = c;
  }
  return chosen;
}

// Watches the connections of `server` (an http.Server) within `limits` ({ maxConnections,
// maxSilent }); `isScrape(request)` tells the requests for /metrics. Returns the open sockets and
// what stopping needs.
function keepConnections(server, limits, isScrape) {
  const connections = new Map(); // socket -> { socket, address, state, scraper, since }
  let order = 0;
  let refusing = false;

  function close(entry) {
    connections.delete(entry.socket);
    entry.socket.destroy();
  }

  server.on('connection', (socket) => {
    if (refusing) {
      socket.destroy();
      return;
    }
    const entry = { socket, address: String(socket.remoteAddress), state: 'silent', scraper: false, since: (order += 1), answering: 0 };
    connections.set(socket, entry);
    socket.once('close', () => connections.delete(socket));
    const all = [...connections.values()];
    if (all.filter((c) => c.state === 'silent').length > limits.maxSilent) {
      close(connectionToClose(all, 'silent'));
    } else if (connections.size > limits.maxConnections) {
      close(connectionToClose(all.filter((c) => c !== entry), 'idle') || entry);
    }
  });

  server.on('request', (request, response) => {
    const entry = connections.get(request.socket);
    if (!entry) return;
    // Pipelined requests are answered one after the other: busy until the last is.
    entry.answering += 1;
    entry.state = 'busy';
    if (isScrape(request)) entry.scraper = true;
    response.once('close', () => {
      entry.answering -= 1;
      if (entry.answering > 0) return;
      entry.state = 'idle';
      entry.since = order += 1;
    });
  });

  return {
    sockets: connections,
    // Takes no new connection and closes those that have sent nothing.
    refuse() {
      refusing = true;
      for (const entry of [...connections.values()]) if (entry.state === 'silent') close(entry);
    },
    closeAll() {
      for (const entry of [...connections.values()]) close(entry);
    },
  };
}

module.exports = { connectionToClose, keepConnections };
