// Starts the live server the live-play tests publish to and play from: node nms.js RTMP_PORT
// HTTP_PORT DATA_DIR. Listens on 127.0.0.1 only, without TLS, recording or authentication.
"use strict";
const NodeMediaServer = require("node-media-server");

const [rtmpPort, httpPort, dataDir] = process.argv.slice(2);
if (!rtmpPort || !httpPort || !dataDir) {
  console.error("usage: node nms.js RTMP_PORT HTTP_PORT DATA_DIR");
  process.exit(64);
}
const server = new NodeMediaServer({
  bind: "127.0.0.1",
  rtmp: { port: Number(rtmpPort) },
  http: { port: Number(httpPort) },
  store: { path: dataDir },
  auth: { play: false, publish: false },
});
server.run();
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => process.exit(0));
