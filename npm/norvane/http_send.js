// Answering a request of `norvane serve` with a whole body: its length, the header that keeps a
// browser from guessing another type, and no body for HEAD. The exporter and the live page both
// answer through it.
'use strict';

function send(request, response, status, body, headers = {}) {
  if (response.destroyed) return;
  response.writeHead(status, {
    'Content-Length': Buffer.byteLength(body),
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  response.end(request.method === 'HEAD' ? undefined : body);
}

function sendText(request, response, status, text, headers = {}) {
  send(request, response, status, text, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
}

module.exports = { send, sendText };
