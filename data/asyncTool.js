'use strict';
// The editor's tool server: node runs this file with a port number (0: one the system chooses,
// named in the file ORVIK_TOOL_PORT_FILE gives), and the editor connects a WebSocket to 127.0.0.1
// on that port and sends one JSON request per call:
//   {"id": n, "module": name, "fileName": ..., "options": {...} or "...", "text": ...}
// The named module (looked up by name in the modules folder, the parent of this file's folder)
// exports a function that takes the request and returns the answer text, or a promise of it.
// Each answer echoes the request's id: {"id": n, "answer": text} or {"id": n, "error": message}.
//
// Only the editor that started this process may connect: it hands two keys over in the
// environment. The client presents the first in the handshake's resource path ("/<key>"), and the
// first message of the server is the second ({"hello": key}), so the client knows it reached us.

const http = require('http');
const crypto = require('crypto');
const path = require('path');
const fs = require('fs');
const nodeModule = require('module');

const clientKey = process.env.ORVIK_TOOL_KEY || '';
const serverKey = process.env.ORVIK_TOOL_REPLY_KEY || '';
// The modules this process loads need not see them.
delete process.env.ORVIK_TOOL_KEY;
delete process.env.ORVIK_TOOL_REPLY_KEY;

const port = Number(process.argv[2]);
// With port 0 the system chooses one; it is written to this file, so the editor knows where to connect.
const portFile = process.env.ORVIK_TOOL_PORT_FILE || '';
delete process.env.ORVIK_TOOL_PORT_FILE;
const modulesFolder = path.resolve(__dirname, '..');
const maxMessage = 512 * 1024 * 1024;
const wsGuid = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

function sameKey(a, b) {
  const x = Buffer.from(a), y = Buffer.from(b);
  return x.length === y.length && x.length > 0 && crypto.timingSafeEqual(x, y);
}

// ---- modules -----------------------------------------------------------------------------------

const namePattern = /^(@[A-Za-z0-9_][A-Za-z0-9_.-]*\/)?[A-Za-z0-9_][A-Za-z0-9_.-]*$/;

function isBuiltin(name) {
  if (typeof nodeModule.isBuiltin === 'function') return nodeModule.isBuiltin(name);
  return nodeModule.builtinModules.includes(name);
}

function insideModulesFolder(file) {
  let root, real;
  try {
    root = fs.realpathSync(modulesFolder);
    real = fs.realpathSync(file);
  } catch (e) {
    return false;
  }
  return real.startsWith(root + path.sep);
}

// A module is found by its bare name in modules/node_modules or in modules itself; no path, no
// built-in module, nothing outside the modules folder.
function loadToolModule(name) {
  if (typeof name !== 'string' || !namePattern.test(name) || name.includes('..') || isBuiltin(name))
    throw new Error('Not a tool module name: ' + JSON.stringify(name));
  for (const base of [path.join(modulesFolder, 'node_modules'), modulesFolder]) {
    let file;
    try {
      file = require.resolve(path.join(base, name));
    } catch (e) {
      continue;
    }
    if (!insideModulesFolder(file)) continue;
    return require(file);
  }
  throw new Error('Tool module not found: ' + name);
}

async function runRequest(request) {
  const tool = loadToolModule(request.module);
  if (typeof tool !== 'function') throw new Error('Tool module ' + request.module + ' exports no function');
  const result = await tool(request);
  if (result === undefined || result === null) return '';
  return typeof result === 'string' ? result : JSON.stringify(result);
}

// ---- WebSocket frames --------------------------------------------------------------------------

function frame(opcode, payload) {
  const n = payload.length;
  let head;
  if (n < 126) {
    head = Buffer.from([0x80 | opcode, n]);
  } else if (n < 65536) {
    head = Buffer.alloc(4);
    head[0] = 0x80 | opcode;
    head[1] = 126;
    head.writeUInt16BE(n, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = 0x80 | opcode;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(n), 2);
  }
  return Buffer.concat([head, payload]);
}

function serve(socket, leftover) {
  let buffer = leftover && leftover.length ? Buffer.from(leftover) : Buffer.alloc(0);
  let parts = [];
  let partsSize = 0;
  let closed = false;

  function send(opcode, payload) {
    if (!closed) socket.write(frame(opcode, payload));
  }
  function sendText(obj) {
    send(1, Buffer.from(JSON.stringify(obj), 'utf8'));
  }
  function fail(code) {
    if (closed) return;
    const body = Buffer.alloc(2);
    body.writeUInt16BE(code, 0);
    send(8, body);
    closed = true;
    socket.end();
  }

  function message(text) {
    let request;
    try {
      request = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (!request || typeof request !== 'object') return;
    const id = request.id;
    runRequest(request).then(
      (answer) => sendText({ id, answer }),
      (err) => {
        const msg = err && err.message ? err.message : String(err);
        process.stderr.write('asyncTool: ' + msg + '\n');
        sendText({ id, error: msg });
      });
  }

  function consume() {
    for (;;) {
      if (buffer.length < 2) return;
      const b0 = buffer[0], b1 = buffer[1];
      const fin = (b0 & 0x80) !== 0;
      const opcode = b0 & 0x0f;
      const masked = (b1 & 0x80) !== 0;
      let len = b1 & 0x7f;
      let offset = 2;
      if (len === 126) {
        if (buffer.length < 4) return;
        len = buffer.readUInt16BE(2);
        offset = 4;
      } else if (len === 127) {
        if (buffer.length < 10) return;
        const big = buffer.readBigUInt64BE(2);
        if (big > BigInt(maxMessage)) return fail(1009);
        len = Number(big);
        offset = 10;
      }
      if (!masked) return fail(1002);  // a client must mask its frames
      if (buffer.length < offset + 4 + len) return;
      const mask = buffer.subarray(offset, offset + 4);
      const payload = Buffer.from(buffer.subarray(offset + 4, offset + 4 + len));
      for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
      buffer = buffer.subarray(offset + 4 + len);

      if (opcode === 8) {
        if (!closed) {
          send(8, payload.subarray(0, Math.min(payload.length, 2)));
          closed = true;
          socket.end();
        }
        return;
      } else if (opcode === 9) {
        send(10, payload);
      } else if (opcode === 10) {
        // pong: nothing to do
      } else if (opcode === 0 || opcode === 1 || opcode === 2) {
        if (opcode !== 0 && parts.length) return fail(1002);
        if (opcode === 0 && !parts.length) return fail(1002);
        parts.push(payload);
        partsSize += payload.length;
        if (partsSize > maxMessage) return fail(1009);
        if (fin) {
          const text = Buffer.concat(parts).toString('utf8');
          parts = [];
          partsSize = 0;
          message(text);
        }
      } else {
        return fail(1002);
      }
    }
  }

  socket.setNoDelay(true);
  socket.on('data', (chunk) => {
    buffer = buffer.length ? Buffer.concat([buffer, chunk]) : chunk;
    consume();
  });
  socket.on('error', () => {});
  socket.on('close', () => {
    closed = true;
  });
  sendText({ hello: serverKey });
  consume();
}

// ---- server ------------------------------------------------------------------------------------

function refuse(socket, status) {
  socket.on('error', () => {});
  socket.end('HTTP/1.1 ' + status + '\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
}

const server = http.createServer((req, res) => {
  res.writeHead(426, { 'Content-Type': 'text/plain' });
  res.end('WebSocket only\n');
});

server.on('upgrade', (req, socket, head) => {
  const key = req.headers['sec-websocket-key'];
  const upgrade = String(req.headers.upgrade || '').toLowerCase();
  if (!sameKey(req.url || '', '/' + clientKey) || !serverKey) return refuse(socket, '403 Forbidden');
  if (upgrade !== 'websocket' || !key || req.headers['sec-websocket-version'] !== '13')
    return refuse(socket, '400 Bad Request');
  const accept = crypto.createHash('sha1').update(key + wsGuid).digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
               'Sec-WebSocket-Accept: ' + accept + '\r\n\r\n');
  serve(socket, head);
});

if (!Number.isInteger(port) || port < 0 || port > 65535 || (port === 0 && !portFile)) {
  process.stderr.write('asyncTool: no port given\n');
  process.exit(2);
}
if (!clientKey || !serverKey) {
  process.stderr.write('asyncTool: started without its keys; no client will be accepted\n');
}
server.on('error', (e) => {
  process.stderr.write('asyncTool: ' + e.message + '\n');
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  if (!portFile) return;
  // Renamed into place: the editor never reads half a number.
  try {
    fs.writeFileSync(portFile + '.tmp', String(server.address().port));
    fs.renameSync(portFile + '.tmp', portFile);
  } catch (e) {
    process.stderr.write('asyncTool: ' + e.message + '\n');
    process.exit(1);
  }
});
