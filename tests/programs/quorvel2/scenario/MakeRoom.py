# Writes a room file without records or preview, with Python's struct and hashlib:
# python3 MakeRoom.py <file> <window name> <room name> <folder> <active 0 or 1>
import hashlib, struct, sys
path, window, name, folder, active = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
def s(t): b=t.encode('latin-1'); return struct.pack('<i',len(b))+b
body=struct.pack('<i',22)+struct.pack('<i',0)
body+=struct.pack('<i',1)+s(window)+struct.pack('<i',2)+s(name)+struct.pack('<ii',3,active)
body+=struct.pack('<i',4)+s(folder)+struct.pack('<i',5)+s('')
body+=struct.pack('<ii',6,0)+struct.pack('<i',7)
body+=struct.pack('<i',8)+struct.pack('<iii',1,0,2)+struct.pack('<i',0)
body+=struct.pack('<i',9)+struct.pack('<5f',0,-0.2,0,-0.1,-0.09)+struct.pack('<iii',10,0,60)
for t in range(11,22): body+=struct.pack('<i',t)+s('DefFile')
body+=struct.pack('<i',0)
open(path,'wb').write(b'v1.2'+hashlib.md5(body).hexdigest().encode()+body)
