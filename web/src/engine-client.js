// SPDX-License-Identifier: MIT
// The page's side of the worker. It sends one request at a time and keeps only the newest
// waiting one, so typing never queues work. A request that runs past the time budget ends
// the worker: it is started afresh and the request answers with `overrun`. A long run whose
// answer a newer request has made useless is ended the same way, so that fixing a runaway
// grammar shows at once; but a run of the newer request's files is left to finish while it
// reads them, and for as long again once they are read, as the engine keeps its reading for
// the next request (a new seed for a large grammar is then generation alone).
export const DEFAULT_BUDGET_MS = 5000;
// Shorter runs finish sooner than a fresh worker would start.
export const DEFAULT_ABANDON_AFTER_MS = 250;

const decoder = new TextDecoder();

// A run's answer as the engine writes it: a line of JSON, then the texts' bytes.
function readAnswer(bytes) {
  const headerEnd = bytes.indexOf(10);
  const answer = JSON.parse(decoder.decode(bytes.subarray(0, headerEnd)));
  let at = headerEnd + 1;
  answer.texts = answer.texts.map((length) => bytes.subarray(at, (at += length)));
  return answer;
}

export class EngineClient {
  constructor() {
    this.budgetMs = DEFAULT_BUDGET_MS;
    this.nextId = 1;
    this.running = null;
    this.waiting = null;
    this.abandonAfterMs = DEFAULT_ABANDON_AFTER_MS;
    this.abandoned = 0;
    this.start();
  }

  start() {
    this.worker = new Worker("worker.js", { type: "module" });
    this.worker.onmessage = ({ data }) => (data.read ? this.read(data) : this.finish(data));
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(`the engine could not start: ${event.message || "worker error"}`);
    };
  }

  // Resolves with {answer, broken}, {overrun: true}, {superseded: true} or {error}.
  run(request) {
    return new Promise((resolve) => {
      if (this.waiting) this.waiting.resolve({ superseded: true });
      this.waiting = { request: { ...request, id: this.nextId++ }, resolve };
      if (this.running && performance.now() - this.running.started >= this.abandonAfterMs &&
          !this.readsFor(request)) {
        this.abandon();
      }
      this.pump();
    });
  }

  pump() {
    if (this.running || !this.waiting) return;
    this.running = this.waiting;
    this.waiting = null;
    const started = performance.now();
    this.running.timer = setTimeout(() => this.overrun(), this.budgetMs);
    this.running.started = started;
    this.worker.postMessage(this.running.request);
  }

  read(data) {
    if (this.running && data.id === this.running.request.id) this.running.readAt = performance.now();
  }

  // Whether the running request is reading the files that `request` asks about, or has read
  // them within abandonAfterMs.
  readsFor(request) {
    const { request: running, readAt } = this.running;
    return (readAt === undefined || performance.now() - readAt < this.abandonAfterMs) &&
      !running.ask && !request.ask && running.name === request.name &&
      running.template === request.template && running.grammar === request.grammar;
  }

  finish(data) {
    const job = this.running;
    if (!job || data.id !== job.request.id) return;
    let answer;
    try {
      answer = data.bytes ? readAnswer(data.bytes) : data.answer;
    } catch (error) {
      this.fail(`its answer could not be read: ${error}`);
      return;
    }
    clearTimeout(job.timer);
    this.running = null;
    if (data.broken) {
      this.worker.terminate();
      this.start();
    }
    job.resolve({ answer, broken: data.broken, ms: performance.now() - job.started });
    this.pump();
  }

  abandon() {
    this.abandoned++;
    const job = this.running;
    clearTimeout(job.timer);
    this.running = null;
    this.worker.terminate();
    this.start();
    job.resolve({ superseded: true });
  }

  overrun() {
    const job = this.running;
    this.running = null;
    this.worker.terminate();
    this.start();
    job.resolve({ overrun: true, ms: performance.now() - job.started });
    this.pump();
  }

  // Ends the worker; for a client whose requests have all been answered.
  close() {
    if (this.running) clearTimeout(this.running.timer);
    this.worker.terminate();
  }

  fail(message) {
    const job = this.running;
    if (!job) return;
    clearTimeout(job.timer);
    this.running = null;
    this.worker.terminate();
    this.start();
    job.resolve({ error: message });
    // A request that came in while the failed one ran is still owed an answer.
    this.pump();
  }
}
