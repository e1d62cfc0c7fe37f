# Makes Golden.room, the room file of the reader test, with Python's struct and hashlib:
# python3 MakeGoldenRoom.py (in this folder).
import hashlib, struct
def s(t): b=t.encode('latin-1'); return struct.pack('<i',len(b))+b
def record(name, cat, item, x, y, z):
    r=b''
    r+=struct.pack('<i',1)+s(name)+struct.pack('<i',2)+s(cat)+struct.pack('<i',3)+s(item)+struct.pack('<i',4)+s('')
    m=[1,0,0,0, 0,1,0,0, 0,0,1,0, x,y,z,1]
    r+=struct.pack('<i',5)+struct.pack('<16f',*m)+struct.pack('<i',6)+struct.pack('<f',1.0)
    r+=struct.pack('<i',7)+struct.pack('<16f',*([0.5]*16))
    for t in (8,9,10): r+=struct.pack('<i',t)+s('')
    r+=struct.pack('<i',11)+b'\0\0\0'+struct.pack('<i',12)+b'\0\0\0'
    r+=struct.pack('<iiiiii',13,0,14,0,15,2)
    r+=struct.pack('<i',16)+b'\x80'+struct.pack('<i',17)+b'\xff'
    r+=struct.pack('<i',18)+struct.pack('<3f',0,0,0)+struct.pack('<i',19)+struct.pack('<16f',*([0.5]*16))
    return r+struct.pack('<i',0)
body=struct.pack('<i',22)+struct.pack('<i',8)+b'PREVIEW!'
body+=struct.pack('<i',1)+s('\\\\.\\DISPLAY1')+struct.pack('<i',2)+s('Desktop')+struct.pack('<ii',3,1)
body+=struct.pack('<i',4)+s('C:\\users\\me\\Desktop')+struct.pack('<i',5)+s('Blue silence')
recs=[record('ModernLamp','RoomLight','',0,0,0)]*2+[record('DefFile','SysFile','Notes.txt',1.5,-2.0,7.9),record('DefFile','SysFolder','Projects',-3.0,1.0,7.95)]
body+=struct.pack('<ii',6,len(recs))+struct.pack('<i',7)+b''.join(recs)
body+=struct.pack('<i',8)+struct.pack('<iii',1,1,2)+struct.pack('<i',1)+s('Notes.txt')+struct.pack('<i',2)+s('tray')+struct.pack('<i',3)+s('slot')+struct.pack('<i',0)+struct.pack('<i',0)
body+=struct.pack('<i',9)+struct.pack('<5f',0,1,2,3,4)+struct.pack('<iii',10,0,60)
for t in range(11,22): body+=struct.pack('<i',t)+s('DefFile')
body+=struct.pack('<i',0)
data=b'v1.2'+hashlib.md5(body).hexdigest().encode()+body
open('Golden.room','wb').write(data)
