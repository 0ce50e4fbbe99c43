// Unpacks the page's plot data: the LZ-String base64 form (dictionary codes packed six bits to a
// character) back into the JSON text it was made from.
var rfz_lzstring = (function () {
  "use strict";
  var alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  var values = {};
  for (var i = 0; i < alphabet.length; i++) values[alphabet.charAt(i)] = i;

  function decompress(length, resetValue, nextValue) {
    var dictionary = [0, 1, 2];
    var enlargeIn = 4, dictSize = 4, numBits = 3;
    var result = [];
    var data = { val: nextValue(0), position: resetValue, index: 1 };
    function read(count) {
      var bits = 0, maxpower = Math.pow(2, count), power = 1;
      while (power !== maxpower) {
        var resb = data.val & data.position;
        data.position >>= 1;
        if (data.position === 0) {
          data.position = resetValue;
          data.val = nextValue(data.index++);
        }
        bits |= (resb > 0 ? 1 : 0) * power;
        power <<= 1;
      }
      return bits;
    }
    var c;
    switch (read(2)) {
      case 0: c = String.fromCharCode(read(8)); break;
      case 1: c = String.fromCharCode(read(16)); break;
      case 2: return "";
    }
    dictionary[3] = c;
    var w = c;
    result.push(c);
    while (true) {
      if (data.index > length) return "";
      var code = read(numBits);
      switch (code) {
        case 0:
          dictionary[dictSize++] = String.fromCharCode(read(8));
          code = dictSize - 1;
          enlargeIn--;
          break;
        case 1:
          dictionary[dictSize++] = String.fromCharCode(read(16));
          code = dictSize - 1;
          enlargeIn--;
          break;
        case 2:
          return result.join("");
      }
      if (enlargeIn === 0) {
        enlargeIn = Math.pow(2, numBits);
        numBits++;
      }
      var entry;
      if (dictionary[code]) {
        entry = dictionary[code];
      } else if (code === dictSize) {
        entry = w + w.charAt(0);
      } else {
        return null;
      }
      result.push(entry);
      dictionary[dictSize++] = w + entry.charAt(0);
      enlargeIn--;
      w = entry;
      if (enlargeIn === 0) {
        enlargeIn = Math.pow(2, numBits);
        numBits++;
      }
    }
  }

  return {
    decompressFromBase64: function (input) {
      if (input === null || input === undefined) return "";
      input = input.trim();
      if (input === "") return null;
      return decompress(input.length, 32, function (index) { return values[input.charAt(index)]; });
    }
  };
})();
