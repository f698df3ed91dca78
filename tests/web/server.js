// A static file server on 127.0.0.1 for the browser tests: serves one folder,
// nothing outside it, on a port the system picks.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Resolves with {url, close, requests, addresses}: requests lists every path
// asked for, addresses every address as the request named it, its query
// included.
function serve(root) {
  const base = path.resolve(root);
  const requests = [];
  const addresses = [];
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    requests.push(pathname);
    addresses.push(req.url);
    const file = path.resolve(base, '.' + (pathname.endsWith('/') ? pathname + 'index.html' : pathname));
    const type = types[path.extname(file)];
    if (!file.startsWith(base + path.sep) || type === undefined) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-store'}).end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        addresses,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = {serve};
