// Stampwell in a web page: the seal control's methods over the local bridge
// (`stampwell serve`), one control per connection.
//
//   import { Stampwell } from './stampwell.js';
//   const ctl = await Stampwell.connect();
//   await ctl.setRegion(1);
//   const n = await ctl.imageCount();
//   const { result: kind, startYear, errorCode } = await ctl.imageInfo(1);

export const DEFAULT_URL = 'ws://127.0.0.1:47811/stampwell';

// The control's 27 methods, then the two the bridge adds for pages.
const METHODS = [
  'AboutBox', 'open', 'serialNumber', 'setRegion', 'model', 'setDate', 'setFileName',
  'setLoginPassword', 'readDateOfUSB', 'imageCount', 'connectUSB', 'setData', 'setImgKind',
  'deleteAllInUSB', 'imageInfo', 'exportImg', 'GetLastError', 'deleteAtIndex', 'renewalDate',
  'imageInfoOf', 'imageKindInfo', 'setImgSize', 'setUseOriginSize', 'setUseKMean',
  'getFreeDataSize', 'getDataBlockNumber', 'setImgColorType',
];

// A call the bridge refused: code is malformed, unknown-method, arguments,
// too-large, refused or failed. Result codes of the control are not errors:
// they come back as values, as from the control itself.
export class StampwellError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'StampwellError';
    this.code = code;
  }
}

function toBase64(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(text);
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

class Connection {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    socket.addEventListener('message', (event) => this.answer(JSON.parse(event.data)));
    socket.addEventListener('close', () => {
      for (const { reject } of this.pending.values()) {
        reject(new StampwellError('closed', 'the bridge closed the connection'));
      }
      this.pending.clear();
    });
  }

  answer(message) {
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if (message.error) {
      waiting.reject(new StampwellError(message.error.code, message.error.message));
    } else {
      waiting.resolve(message);
    }
  }

  call(method, args) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, args }));
    });
  }
}

// Resolves to a result; methods with out-values (imageInfo) resolve to
// { result, ...outValues }.
function plain(answer) {
  const out = answer.out || {};
  return Object.keys(out).length ? { result: answer.result, ...out } : answer.result;
}

class Control {
  constructor(connection) {
    this.connection = connection;
    for (const method of METHODS) {
      this[method] = async (...args) => plain(await connection.call(method, args));
    }
  }

  // Gives the control an image chosen in the page (a File or Blob) as its
  // setFileName: the bridge keeps the bytes in a private temporary file.
  async uploadImage(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const answer = await this.connection.call('uploadImage', [file.name || 'image', toBase64(bytes)]);
    return answer.result;
  }

  // Seal `number` as a BMP Blob (null when the control refused: see result).
  async exportImgData(number) {
    const answer = await this.connection.call('exportImgData', [number]);
    const bmp = answer.out && answer.out.bmp
      ? new Blob([fromBase64(answer.out.bmp)], { type: 'image/bmp' }) : null;
    return { result: answer.result, bmp };
  }

  close() {
    this.connection.socket.close();
  }
}

export const Stampwell = {
  // Opens a connection to the bridge and resolves to a new control. Rejects
  // when the bridge is not running, or refuses this page (origin not allowed
  // in bridge.conf, or not approved by the user).
  connect(url = DEFAULT_URL) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url);
      socket.addEventListener('open', () => resolve(new Control(new Connection(socket))), { once: true });
      socket.addEventListener('error', () => reject(new StampwellError(
        'unreachable', 'the Stampwell bridge is not running, or refused this page')), { once: true });
    });
  },
};
